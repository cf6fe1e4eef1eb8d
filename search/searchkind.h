#pragma once

// The kinds of device a search finds: the bit of each in the search-type
// mask and the searchInfo::searchType of its rows. The one definition; the
// discoverers' registration (search/discoverers.cpp) pairs them.
namespace SearchKind
{
constexpr int Utility = 1; // IP cameras, the utility search broadcast
constexpr int DocCam = 2;  // wireless document cameras (SSDP)
constexpr int Box = 4;     // control boxes (SSDP)
constexpr int All = Utility | DocCam | Box;

constexpr int UtilityRow = 0;
constexpr int DocCamRow = 1;
constexpr int BoxRow = 2;
} // namespace SearchKind
