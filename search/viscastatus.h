#pragma once

// What PowerOnFlow::viscaStatus reports about its power request; the page's
// answers are made from these numbers.
namespace ViscaStatus
{
enum Value : int {
    // The camera answered the power inquiry with "on"; nothing was sent to it.
    AlreadyOn = 0,
    // The camera completed a VISCA command (the power-on of the flow).
    CommandCompleted = 5,
};
} // namespace ViscaStatus

// What SearchBackend::viscaAnswer reports about one message (the VISCA
// client's answer kinds, with its values).
namespace ViscaAnswer
{
enum Value : int {
    Error = -1,    // an error answer: the message failed, no state told
    PowerOn = 2,   // the power inquiry answered "on"
    Standby = 3,   // the power inquiry answered "standby"
    Completed = 5, // a command was completed
};
} // namespace ViscaAnswer
