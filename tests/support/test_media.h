#pragma once
// Media for tests, made by a real producer: ffmpeg's moving test picture with a tone, as a VOD HLS
// stream (index.m3u8 and segNN.ts in one folder).

#include <QString>

namespace testing_support {

// Returns false when ffmpeg is missing or fails. size is "WIDTHxHEIGHT".
bool makeTestHls(const QString& dir, const QString& size, int seconds, int segmentSeconds);

} // namespace testing_support
