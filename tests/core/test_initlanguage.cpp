/*
 * Writes small INI files into a temporary folder and checks how the INI reader parses them and how
 * a language is listed, chosen and used for translation. A language test writes files under
 * Language and a Config.ini under Organization, calls Init() with the bin folder beside them, then
 * selects from Config.ini and asks for texts. CInitLanguage is one instance shared by these tests,
 * so a selection lasts until the next Init() lists afresh. The order is therefore files first,
 * then Init(), then the selection.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "testfiles.h"

#include "core/inifile.h"
#include "core/initlanguage.h"

class TestInitLanguage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    QString Path(const QString& rel) const { return m_root.path() + "/" + rel; }
    QString Bin() const { return Path("bin"); }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the language files of the one before. Organization/Config.ini is not removed here; a test
    // that needs it absent removes it itself.
    void init()
    {
        QDir(Path("Language")).removeRecursively();
        QDir(Bin()).mkpath(".");
    }

    void iniReaderRules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("value");
        // The value ends at the second equals sign: "Main.Tip=Click = OK" gives "Click ", with the
        // blank before that sign kept and " OK" dropped.
        QTest::newRow("value between first and second =")
            << QByteArray("[String]\nMain.Tip=Click = OK\n") << "String/Main.Tip"
            << "Click ";
        QTest::newRow("empty value") << QByteArray("[String]\nDevice.Add=\n") << "String/Device.Add"
                                     << "";
        // A line with brackets in its text is taken as a section header even though it looks like
        // an entry. The name is the line without its brackets, "Main.Open=Open file", and x=1 then
        // belongs to that section.
        QTest::newRow("brackets make a section")
            << QByteArray("[String]\nMain.Open=Open [file]\nx=1\n") << "Main.Open=Open file/x"
            << "1";
        QTest::newRow("blanks around section kept") << QByteArray(" [String] \nk=v\n") << " String /k"
                                                    << "v";
        QTest::newRow("blanks around key kept") << QByteArray("[S]\n k = v \n") << "S/ k "
                                                << " v ";
        // An entry ahead of the first header belongs to a section with an empty name, so its path
        // starts with the slash.
        QTest::newRow("before any section") << QByteArray("k=v\n") << "/k"
                                            << "v";
        QTest::newRow("later line wins") << QByteArray("[S]\nk=a\nk=b\n") << "S/k"
                                         << "b";
        QTest::newRow("no comment syntax") << QByteArray("[S]\n;k=a\n") << "S/;k"
                                           << "a";
        QTest::newRow("utf-8") << QByteArray("[S]\nk=\xc3\xa9t\xc3\xa9\n") << "S/k"
                               << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
        QTest::newRow("crlf") << QByteArray("[S]\r\nk=v\r\n") << "S/k"
                              << "v";
    }

    void iniReaderRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, entry);
        QFETCH(QString, value);
        WriteFile(Path("t.ini"), content);
        CIniFile ini(Path("t.ini"));
        QCOMPARE(ini.Value(entry), value);
        QCOMPARE(ini.GetValue(entry), value);
    }

    // A file that does not exist reads as an empty one, and SetValue() still works on it in
    // memory. QString() compares equal to an empty string, so these checks accept either.
    void iniMissingEntryAndMissingFile()
    {
        CIniFile none(Path("nothing-here.ini"));
        QCOMPARE(none.Value("S/k"), QString());
        QCOMPARE(none.GetValue("S/k"), QString());
        none.SetValue("S/k", "v");
        QCOMPARE(none.Value("S/k"), QString("v"));
        QVERIFY(!QFile::exists(Path("nothing-here.ini"))); // never written back
    }

    void listingAndSelection()
    {
        WriteFile(Path("Language/English.ini"),
                  "[Info]\nLanguage=English\nAuthor=A\n[String]\nDevice.Add=Add device\nDevice.Empty=\n");
        // The name has no dot before "ini" and is listed all the same, while fr.ini.bak is not.
        // nolang.ini is left out too: it has texts but no Language entry under [Info].
        WriteFile(Path("Language/Frenchini"), "[Info]\nLanguage=French\n[String]\nDevice.Add=Ajouter\n");
        WriteFile(Path("Language/fr.ini.bak"), "[Info]\nLanguage=Backup\n");
        WriteFile(Path("Language/nolang.ini"), "[String]\nDevice.Add=x\n");
        WriteFile(Path("Organization/Config.ini"), "[System]\nLanguage=French\n");

        CInitLanguage* lang = CInitLanguage::GetInstance();
        QVERIFY(lang->Init(Bin()));
        QStringList names;
        for (const CLanguageInfo& info : lang->Languages())
            names << info.strLanguage;
        // Sorted so that the check does not depend on the order in which the folder was listed.
        names.sort();
        QCOMPARE(names, (QStringList{"English", "French"}));

        QVERIFY(lang->SelectLanguage(Path("Organization/Config.ini")));
        QCOMPARE(lang->Translate("Device.Add"), QString("Ajouter"));
        QCOMPARE(lang->Translate("Device.Missing"), QString("Device.Missing"));
        QVERIFY(lang->GetLanguageFile().endsWith("/Language/Frenchini"));
        QCOMPARE(lang->GetLanguagePath(), lang->GetLanguageFile());
        QCOMPARE(lang->GetLanguageName(lang->GetLanguageIndex()), QString("French"));
        // An index past the end of the list gives an empty name.
        QCOMPARE(lang->GetLanguageName(99), QString());

        WriteFile(Path("Organization/Config.ini"), "[System]\nLanguage=English\n");
        QVERIFY(lang->SelectLanguage(Path("Organization/Config.ini")));
        QCOMPARE(lang->Translate("Device.Add"), QString("Add device"));
        QCOMPARE(lang->Translate("Device.Empty"), QString("Device.Empty")); // empty value shows the key
        QCOMPARE(lang->GetLocale(), QLocale(QLocale::English, QLocale::UnitedStates));

        // No match keeps the earlier selection.
        WriteFile(Path("Organization/Config.ini"), "[System]\nLanguage=Klingon\n");
        // The call still returns true here, because the English selection made above is kept; in
        // nothingSelected() the same kind of miss returns false.
        QVERIFY(lang->SelectLanguage(Path("Organization/Config.ini")));
        QCOMPARE(lang->Translate("Device.Add"), QString("Add device"));
        QCOMPARE(lang->GetLanguageIndex(), 0);
    }

    // Config contents that match no listed language. With blanks around the equals sign the key
    // read is "Language " with its blank, so "Language" is not found. An empty array means that no
    // file is written.
    void nothingSelected_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("empty language") << QByteArray("[System]\nLanguage=\n");
        QTest::newRow("blanks around =") << QByteArray("[System]\nLanguage = English\n");
        QTest::newRow("case differs") << QByteArray("[System]\nLanguage=english\n");
        QTest::newRow("no config") << QByteArray();
    }

    void nothingSelected()
    {
        QFETCH(QByteArray, config);
        WriteFile(Path("Language/English.ini"), "[Info]\nLanguage=English\n[String]\nDevice.Add=Add device\n");
        // An earlier test or row may have left a Config.ini that names a listed language, which
        // would spoil the "no config" row.
        QFile::remove(Path("Organization/Config.ini"));
        if (!config.isEmpty())
            WriteFile(Path("Organization/Config.ini"), config);
        CInitLanguage* lang = CInitLanguage::GetInstance();
        lang->Init(Bin()); // a fresh listing drops any earlier selection
        QVERIFY(!lang->SelectLanguage(Path("Organization/Config.ini")));
        QCOMPARE(lang->Translate("Device.Add"), QString("Device.Add"));
        QCOMPARE(lang->GetLanguageFile(), QString());
        // Index 0 is also what comes back when nothing is selected, so it does not prove that a
        // language was found.
        QCOMPARE(lang->GetLanguageIndex(), 0);
    }

    void englishWhenNoneIsNamed_data() { nothingSelected_data(); }

    void englishWhenNoneIsNamed()
    {
        // What a first start does: without a usable name in Config.ini, English rather than the keys.
        QFETCH(QByteArray, config);
        WriteFile(Path("Language/English.ini"), "[Info]\nLanguage=English\n[String]\nDevice.Add=Add device\n");
        WriteFile(Path("Language/French.ini"), "[Info]\nLanguage=French\n[String]\nDevice.Add=Ajouter\n");
        QFile::remove(Path("Organization/Config.ini"));
        if (!config.isEmpty())
            WriteFile(Path("Organization/Config.ini"), config);
        CInitLanguage* lang = CInitLanguage::GetInstance();
        lang->Init(Bin());
        QVERIFY(lang->SelectLanguageOrEnglish(Path("Organization/Config.ini")));
        QCOMPARE(lang->Translate("Device.Add"), QString("Add device"));
        QCOMPARE(lang->GetLanguageNameSetting(), QString("English"));
        QVERIFY(lang->GetLanguageFile().endsWith("English.ini"));
        // A language that is named and listed stays selected.
        WriteFile(Path("Organization/Config.ini"), "[System]\nLanguage=French\n");
        lang->Init(Bin());
        QVERIFY(lang->SelectLanguageOrEnglish(Path("Organization/Config.ini")));
        QCOMPARE(lang->Translate("Device.Add"), QString("Ajouter"));
    }

    // Two files carry the same language name. The texts come from the one listed last, while the
    // index points to the first. The expected text is built from the last file's name, so if b.ini
    // is last it is "from b", and the test holds for either listing order.
    void laterListedFileWins()
    {
        WriteFile(Path("Language/a.ini"), "[Info]\nLanguage=English\n[String]\nDevice.Add=from a\n");
        WriteFile(Path("Language/b.ini"), "[Info]\nLanguage=English\n[String]\nDevice.Add=from b\n");
        WriteFile(Path("Organization/Config.ini"), "[System]\nLanguage=English\n");
        CInitLanguage* lang = CInitLanguage::GetInstance();
        lang->Init(Bin());
        QCOMPARE(lang->Languages().size(), 2);
        QVERIFY(lang->SelectLanguage(Path("Organization/Config.ini")));
        const QString last = QFileInfo(lang->Languages().last().strPath).fileName();
        QCOMPARE(lang->Translate("Device.Add"), QString("from ") + last.left(1));
        QCOMPARE(lang->GetLanguageIndex(), 0); // the first file that carries the name
    }

    void missingLanguageFolder()
    {
        CInitLanguage* lang = CInitLanguage::GetInstance();
        // Init() succeeds without a Language folder and leaves the list empty, so selection fails
        // even if an earlier test's Config.ini still names English.
        QVERIFY(lang->Init(Bin()));
        QVERIFY(lang->Languages().isEmpty());
        QVERIFY(!lang->SelectLanguage(Path("Organization/Config.ini")));
        QCOMPARE(lang->Translate("Main.Alarm Sound"), QString("Main.Alarm Sound"));
    }
};

QTEST_GUILESS_MAIN(TestInitLanguage)
#include "test_initlanguage.moc"
