#include "app/recordingrestore.h"

#include "handles/recordfolderscan.h"

#include "recordmend.h"

#include <cstdio>
#include <cstring>
#include <string>

int CRecordingRestore::RunIfAsked(int argc, char* argv[], bool* asked)
{
    *asked = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], CRecordFolderScan::kRestoreOption) != 0)
            continue;
        *asked = true;
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::fprintf(stderr, "usage: %s %s <recording>\n", argv[0], CRecordFolderScan::kRestoreOption);
            return 2;
        }
        // The name as the system spells it: no text encoding in between.
        const std::string path = argv[i + 1];
        std::string why;
        if (!CRecordMend::Restore(path, &why)) {
            const bool partly = why.find("partly put back") != std::string::npos;
            std::fprintf(stderr, "%s is not put back: %s%s\n", path.c_str(), why.c_str(),
                         partly ? "." : ". The recording is left as it is.");
            return 1;
        }
        std::printf("%s is put back byte for byte, as it was before the start mended it; %s is removed.\n",
                    path.c_str(), CRecordMend::KeptPath(path).c_str());
        return 0;
    }
    return 0;
}
