#pragma once

#include <QtGlobal>

// Blowfish start values (hexadecimal digits of pi), see blowfishtables.cpp.
extern const quint32 kBlowfishInitP[18];
extern const quint32 kBlowfishInitS[4][256];
