#pragma once

class QSharedMemory;

// True when an attached shared-memory segment was created by, and belongs to,
// the user of this process, and nobody else may write it. A segment key is
// the same for every user of the machine, so anybody could create one.
bool segmentBelongsToUser(const QSharedMemory& segment);
