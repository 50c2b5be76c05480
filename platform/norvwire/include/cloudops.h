#pragma once
// Operations of the cloud platform (message kCloud): i32 operation, str token, arguments.
namespace norvwire {
enum CloudOp {
    kCloudLogin = 1,         // str account, blob client nonce, blob proof -> result error, data token
    kCloudDeviceList = 2,    // i32 first, i32 page size -> entries of 196 bytes
    kCloudRegister = 3,      // str account -> code sent
    kCloudRegisterCheck = 4, // str account, blob verifier, str code
    kCloudForget = 5,        // str account
    kCloudForgetCheck = 6,   // str account, blob verifier, str code
    kCloudAddDevice = 7,     // str cloud id, str name
    kCloudDeleteDevice = 8,  // str cloud id
    kCloudEditDevice = 9,    // str cloud id, str name
    kCloudShare = 10,        // str address, str account, str text, i32 value
    kCloudStates = 11,       // blob entries of 68 bytes
    kCloudKoraLogin = 12,    // as kCloudLogin
    kCloudKoraList = 13,     // str parent, i32 page, i32 page size -> entries of 324 bytes
    kCloudKoraEnd = 14,
    kCloudCirLogin = 15, // as kCloudLogin
    kCloudCirList = 16,  // -> entries of 132 bytes
};
// Cloud result codes the platform uses.
enum CloudResult {
    kCloudOk = 0,
    kCloudAuthError = 1001,
    kCloudNoUser = 1002,
    kCloudBadPassword = 1004,
    kCloudShortPassword = 1100,
    kCloudParamError = 2001,
    kCloudBadEmail = 2101,
    kCloudAlreadyRegistered = 2152,
    kCloudBadCode = 2250,
    kCloudCodeExpired = 2251,
    kCloudNoAccount = 2350,
    kCloudNoDevice = 5001,
    kCloudNotOwner = 5007,
    kCloudAlreadyShared = 5010,
};
} // namespace norvwire
