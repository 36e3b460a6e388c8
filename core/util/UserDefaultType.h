#pragma once
// The four encrypt-config slots of FuncHelperUtil::setEncryptConfig. Scripts
// see the same names as constants (module UIInterface).
enum UserDefault_Type {
    Default_Json_Encrypt_Postfix = 0,  // file name suffix of encrypted JSON layout files
    Default_Png_Encrypt_Postfix = 1,   // file name suffix of encrypted PNG files
    Default_Json_Encrypt_Key = 2,      // key of encrypted JSON layout files
    Default_Png_Encrypt_Key = 3,       // key of encrypted PNG files
};
