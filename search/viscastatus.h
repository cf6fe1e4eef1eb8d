#pragma once

// What SearchManager::emitViscaStatus reports about a power request; the page
// and camlinq-cli read these numbers.
namespace ViscaStatus
{
enum Value : int {
    // The camera answered the power inquiry with "on"; nothing was sent to it.
    AlreadyOn = 0,
    // The camera completed a VISCA command (the power-on of the flow).
    CommandCompleted = 5,
};
} // namespace ViscaStatus
