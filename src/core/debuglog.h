#pragma once

#include <QLoggingCategory>

// Developer diagnostics: off by default, so the console stays quiet; turn them on with
// QT_LOGGING_RULES="lumora.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcLumoraDebug)
