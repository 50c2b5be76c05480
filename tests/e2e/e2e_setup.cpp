// Writes the administrator of a run-time tree made for the end-to-end test, through the
// first-run setup the wizard uses: e2e_setup <dist>/bin <password> [auto] ("auto": the next start
// logs the administrator in without the login dialog).
#include "core/appcontext.h"
#include "core/initlanguage.h"
#include "pages/login/firstrunsetup.h"
#include "pages/login/logincheck.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && !(argc == 4 && qstrcmp(argv[3], "auto") == 0)) {
        std::fprintf(stderr, "usage: e2e_setup <dist>/bin <password> [auto]\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    CAppContext::SetProgramFolder(program);
    CInitLanguage* language = CInitLanguage::GetInstance();
    language->Init(program);
    language->SelectLanguageOrEnglish(program + QStringLiteral("/../Organization/Config.ini"));
    CAppContext::GetInstance();

    FIRST_RUN_INPUT in;
    in.password = QString::fromLocal8Bit(argv[2]);
    in.autoLogin = argc == 4;
    const char* answers[3] = {"Blue", "Oslo", "Rex"};
    for (int i = 0; i < 3; ++i) {
        in.questions[i] = language->Translate(QString::fromLatin1(CFirstRunSetup::QuestionKey(i, i)));
        in.answers[i] = QString::fromLatin1(answers[i]);
    }
    QString detail;
    const QString error = CFirstRunSetup::Run(in, &detail);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "e2e_setup: %s %s\n", qPrintable(error), qPrintable(detail));
        return 1;
    }
    return CLoginCheck::Verify(QStringLiteral("admin"), in.password) ? 0 : 1;
}
