#pragma once

#include <QtGlobal>

// How much one wake-up of a UDP receiver may read. Enough for any burst the
// kernel buffer can hold, yet a sustained flood cannot keep the GUI thread in
// one wake-up forever; what is left raises readyRead again. The time bound
// keeps the window responsive where each datagram costs more (a slow machine,
// a checked build): several sockets may be served in one turn of the event
// loop, so it is well below 100 ms.
namespace DatagramBudget
{
constexpr int MaxDatagramsPerWakeUp = 50000;
constexpr qint64 MaxMillisecondsPerWakeUp = 10;
} // namespace DatagramBudget
