# Tests of the XML documents of the data folder (other than data.xml).
lumora_test(test_alarmlinkconfig LABEL data SOURCES test_alarmlinkconfig.cpp docfixture.h LIBS lumora_data TIMEOUT 60)
lumora_test(test_monitorscheme LABEL data SOURCES test_monitorscheme.cpp docfixture.h LIBS lumora_data TIMEOUT 60)
lumora_test(test_backupdocuments LABEL data SOURCES test_backupdocuments.cpp docfixture.h LIBS lumora_data TIMEOUT 60)
lumora_test(test_viewinfo LABEL data SOURCES test_viewinfo.cpp docfixture.h LIBS lumora_data TIMEOUT 60)
lumora_test(test_usernamelist LABEL data SOURCES test_usernamelist.cpp docfixture.h LIBS lumora_data TIMEOUT 60)
lumora_test(test_usersandroles LABEL data SOURCES test_usersandroles.cpp docfixture.h LIBS lumora_data TIMEOUT 60)
lumora_test(test_storedocuments LABEL data SOURCES test_storedocuments.cpp docfixture.h LIBS lumora_data TIMEOUT 60)
