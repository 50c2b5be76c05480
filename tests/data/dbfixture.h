#pragma once

#include "core/appcontext.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// A program folder of its own for the settings object, before its first use.
inline void SetUpProgramFolder(const QTemporaryDir& root)
{
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath("bin"));
    CAppContext::SetProgramFolder(root.path() + "/bin");
    CAppContext::GetInstance();
}

// A statement run on a connection of another thread shows only as a Qt warning: fail on it.
inline void FailOnDatabaseWarnings()
{
    QTest::failOnWarning(QRegularExpression("database|connection", QRegularExpression::CaseInsensitiveOption));
}
