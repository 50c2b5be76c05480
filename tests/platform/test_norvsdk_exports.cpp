// Every entry point of the device SDK table must be exported by each copy in the SDK folder, and
// each stand-in library exports nothing beside its entry points.
#include <QtTest>
#include <dlfcn.h>
#include <elf.h>

// Checks the symbols of the built libraries in two ways. One test loads each of the two SDK copies
// and looks up a fixed list of names. The other parses the ELF image of each library without
// loading it and matches the names it defines against a pattern. Qt Test runs each slot once for
// every row its _data slot adds. Both tests find the libraries below the directory that the
// environment variable LUMORA_DIST names, so it must be set before the run.
class TestNorvsdkExports : public QObject
{
    Q_OBJECT
private slots:
    void everyEntryPoint_data();
    void everyEntryPoint();
    void onlyEntryPoints_data();
    void onlyEntryPoints();
};

// The names are passed to dlsym letter for letter, so the unusual spellings and the two prefixes
// Norv_ and NORV_ have to stay as the library exports them. Adding or removing a name also means
// changing the number 51 in everyEntryPoint and in the two device SDK rows of
// onlyEntryPoints_data.
static const char* const kEntryPoints[] = {"Norv_InitSDK",
                                           "Norv_UnInitSDK",
                                           "Norv_LoginDevice",
                                           "Norv_Logout",
                                           "Norv_StartRealPlay",
                                           "Norv_StopRealPlay",
                                           "Norv_StartTalk",
                                           "Norv_StopTalk",
                                           "Norv_SendTalkData",
                                           "Norv_GetDevConfig",
                                           "Norv_SetDevConfig",
                                           "Norv_MakeKeyFrame",
                                           "Norv_SendPtzCtrl",
                                           "Norv_QueryRecrodFile",
                                           "Norv_PlaybackByRecordFile",
                                           "Norv_DownLoadByRecordFile",
                                           "Norv_PlaybackByTime",
                                           "Norv_PlaybackControl",
                                           "Norv_PausePlayback",
                                           "Norv_StopPlayback",
                                           "Norv_StopDownLoad",
                                           "Norv_SeekPlayBack",
                                           "Norv_SearchDevice",
                                           "Norv_SetMessageCallback",
                                           "Norv_SynDeviceTime",
                                           "Norv_IoControl",
                                           "NORV_InitP2PServerAddress",
                                           "NORV_SetConfigOverNet",
                                           "NORV_AudioEnableSend",
                                           "NORV_DownLoadByTime",
                                           "NORV_MouseClick",
                                           "NORV_Upgrade",
                                           "NORV_CheckUpgradeFromServer",
                                           "NORV_StartUpgradeFromServer",
                                           "NORV_LoginUser",
                                           "NORV_GetDeviceList",
                                           "NORV_Registered",
                                           "NORV_UserRegCheck",
                                           "NORV_ForgetPwd",
                                           "NORV_ForgetPwdCheck",
                                           "NORV_AddDevice",
                                           "NORV_DecDevice",
                                           "NORV_DeviceEdit",
                                           "NORV_DeviceShare",
                                           "NORV_SetDevStatusChangeCallback",
                                           "NORV_KO_GerDevState",
                                           "NORV_LoginKoraUser",
                                           "NORV_GetKoraDevList",
                                           "NORV_Importend",
                                           "NORV_LoginCirUser",
                                           "NORV_GetCirDeviceList"};

void TestNorvsdkExports::everyEntryPoint_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("first copy") << QStringLiteral("libnorvsdk.so");
    QTest::newRow("second copy") << QStringLiteral("libnorvsdk2.so");
}

void TestNorvsdkExports::everyEntryPoint()
{
    QFETCH(QString, library);
    // Dividing the array's size by that of one element gives the number of names, so an entry lost
    // in an edit fails here instead of going unchecked.
    QCOMPARE(int(sizeof kEntryPoints / sizeof kEntryPoints[0]), 51);
    const QByteArray path = (qEnvironmentVariable("LUMORA_DIST") + QStringLiteral("/bin/SDK/") + library).toLocal8Bit();
    // RTLD_NOW resolves the library's undefined functions during loading, so an unresolvable one
    // fails here and not at a later call. RTLD_LOCAL keeps the symbols of one copy from serving
    // other libraries loaded later, such as the second copy.
    void* h = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(h, dlerror());
    // Missing names are collected first, so one failure reports all of them.
    QStringList missing;
    for (const char* name : kEntryPoints)
        if (!dlsym(h, name))
            missing << QString::fromLatin1(name);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    // Internal symbols stay hidden: only the entry points are the library's interface.
    QVERIFY(!dlsym(h, "_ZN11CSdkContext3GetEv"));
    dlclose(h);
}

// The defined global and weak names of a 64-bit ELF file's dynamic symbol table.
static bool DynamicSymbols(const QString& path, QStringList& names, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray image = file.readAll();
    // The size is compared with what remains after the offset, because offset + size could wrap
    // around. With an image of 1000 bytes, offset 900 and size 200 fail since 200 > 100. An offset
    // near the top of the 64-bit range fails the first comparison, before the subtraction could go
    // below zero.
    auto fits = [&](quint64 offset, quint64 size) {
        return offset <= quint64(image.size()) && size <= quint64(image.size()) - offset;
    };
    // The size test has to come first: the magic bytes and the class byte are read only once a
    // whole header is known to be there.
    if (!fits(0, sizeof(Elf64_Ehdr)) || memcmp(image.constData(), ELFMAG, SELFMAG) != 0
        || image[EI_CLASS] != ELFCLASS64) {
        error = QStringLiteral("not a 64-bit ELF file");
        return false;
    }
    Elf64_Ehdr header;
    memcpy(&header, image.constData(), sizeof header);
    // section() steps by sizeof(Elf64_Shdr), so a table with another entry size would be misread.
    // The count has 16 bits, which keeps the 64-bit product far from overflow.
    if (header.e_shentsize != sizeof(Elf64_Shdr)
        || !fits(header.e_shoff, quint64(header.e_shnum) * sizeof(Elf64_Shdr))) {
        error = QStringLiteral("bad section table");
        return false;
    }
    // Copies the header out, since a file offset need not be aligned for the struct. The index
    // must be below e_shnum, because just that range was checked above.
    auto section = [&](int i) {
        Elf64_Shdr s;
        memcpy(&s, image.constData() + header.e_shoff + quint64(i) * sizeof s, sizeof s);
        return s;
    };
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symtab = section(i);
        if (symtab.sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table, sh_link is the section index of its string table, so it is checked
        // before section() uses it.
        if (symtab.sh_link >= header.e_shnum || !fits(symtab.sh_offset, symtab.sh_size)) {
            error = QStringLiteral("bad dynamic symbol table");
            return false;
        }
        const Elf64_Shdr strtab = section(int(symtab.sh_link));
        if (!fits(strtab.sh_offset, strtab.sh_size)) {
            error = QStringLiteral("bad string table");
            return false;
        }
        // Entry 0 is the reserved null symbol. The division drops an incomplete last entry: 72
        // bytes hold three entries of 24, so k takes 1 and 2.
        for (quint64 k = 1; k < symtab.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            memcpy(&sym, image.constData() + symtab.sh_offset + k * sizeof sym, sizeof sym);
            const int binding = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are imports, not exports. GNU unique symbols, which g++ can emit
            // for C++ inline and template statics, are visible outside as well and are therefore
            // counted.
            if (sym.st_shndx == SHN_UNDEF
                || (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
                continue;
            if (sym.st_name >= strtab.sh_size)
                continue;
            const char* name = image.constData() + strtab.sh_offset + sym.st_name;
            // The length is limited to the rest of the string table, so a name without a
            // terminator ends there.
            names << QString::fromLatin1(name, int(qstrnlen(name, uint(strtab.sh_size - sym.st_name))));
        }
        return true;
    }
    error = QStringLiteral("no dynamic symbol table");
    return false;
}

void TestNorvsdkExports::onlyEntryPoints_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("entryPoints");
    // The least number of matching names. Without it a library with no exports would pass, because
    // there would be no other symbols to report.
    QTest::addColumn<int>("minimum");
    QTest::newRow("device SDK") << QStringLiteral("bin/SDK/libnorvsdk.so") << QStringLiteral("^(Norv|NORV)_\\w+$")
                                << 51;
    QTest::newRow("device SDK copy") << QStringLiteral("bin/SDK/libnorvsdk2.so") << QStringLiteral("^(Norv|NORV)_\\w+$")
                                     << 51;
    QTest::newRow("handle counter") << QStringLiteral("bin/SDK/libnorvhandles.so")
                                    << QStringLiteral("^norv_next_handle$") << 1;
    QTest::newRow("player SDK") << QStringLiteral("bin/SDK/libplaysdk.so") << QStringLiteral("^PlayApi_\\w+$") << 40;
    QTest::newRow("dynamic DNS") << QStringLiteral("bin/libFerrox.so") << QStringLiteral("^Ferrox_\\w+$") << 3;
}

void TestNorvsdkExports::onlyEntryPoints()
{
    QFETCH(QString, library);
    QFETCH(QString, entryPoints);
    QFETCH(int, minimum);
    QStringList names;
    QString error;
    QVERIFY2(DynamicSymbols(qEnvironmentVariable("LUMORA_DIST") + QLatin1Char('/') + library, names, error),
             qPrintable(error));
    // match() also accepts a hit in the middle of a text, so the patterns need ^ and $ to cover
    // the whole name.
    const QRegularExpression allowed(entryPoints);
    QStringList others;
    int entries = 0;
    for (const QString& name : std::as_const(names)) {
        if (allowed.match(name).hasMatch())
            ++entries;
        else
            others << name;
    }
    QVERIFY2(others.isEmpty(),
             qPrintable(QStringLiteral("%1 other symbols: %2").arg(others.size()).arg(others.join(QLatin1Char(' ')))));
    QVERIFY2(entries >= minimum, qPrintable(QString::number(entries)));
}

QTEST_GUILESS_MAIN(TestNorvsdkExports)
#include "test_norvsdk_exports.moc"
