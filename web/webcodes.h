#pragma once

// The numbers WebAnalytic::sendFailCase and sendStatus take; each stands for
// one text of the page protocol, so the values are fixed.
namespace WebFailCase
{
enum Value : int {
    UdpSocketBindFail = 1,  // "UdpScoket_Bind_Fail"
    NotSupportPowerOff = 2, // "Not_Support_Power_Off"
    WolPowerAlreadyOn = 3,  // "WOL_Power_Already_On"
    DownloadCfgFail = 6,    // "Download_cfg_Fail"
    DownloadZipFail = 7,    // "Download_zip_Fail"
};
} // namespace WebFailCase

namespace WebStatus
{
enum Value : int {
    ViscaBindSuccess = 4,      // "Visca_Bind_Success"
    ViscaSendCmdCompleted = 5, // "Visca_Send_Cmd_Completed"
};
} // namespace WebStatus
