#pragma once
// Replies far larger than any limit, made while they are sent so that the serving test process does
// not hold them, and the process's peak memory to check that the client did not either.

#include <httplib.h>
#include <string>

namespace testing_support {

// Answers with prefix followed by filler up to `bytes` bytes, with a Content-Length when
// declareLength is set, else chunked.
void serveLargeReply(httplib::Response& response, std::size_t bytes, bool declareLength,
                     const std::string& prefix = "{\"code\":1,\"list\":[\"");

// The peak resident set size of this process (VmHWM) in MiB, or -1 when it cannot be read.
long peakResidentMiB();

} // namespace testing_support
