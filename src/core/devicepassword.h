#pragma once

// Config.ini [Device] PassWord, the password new devices are given by default, is stored
// enciphered (EncryptPasswordToHex) with this suffix; the settings object holds it deciphered.
constexpr const char* kDevicePasswordSuffix = "Device";
