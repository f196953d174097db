/*
 * Streams HTTP bodies of a chosen size from one small shared filler block, and reads the kernel's
 * high-water mark for this process's memory.
 */
#include "support/large_reply.h"

#include <QFile>
#include <algorithm>
#include <memory>

namespace testing_support {

void serveLargeReply(httplib::Response& response, std::size_t bytes, bool declareLength,
                     const std::string& prefix) {
    // Shared ownership, because httplib calls the provider after serveLargeReply has returned.
    auto chunk = std::make_shared<std::string>(std::size_t{64} * 1024, 'x');
    auto write = [chunk, prefix, bytes](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= bytes) {
            sink.done();
            return true;
        }
        if (offset < prefix.size())
            return sink.write(prefix.data() + offset, prefix.size() - offset);
        // With the default 19-byte prefix and bytes = 100000, the writes are 19, 65536 and 34445
        // bytes; min() ends the last one exactly at the total.
        return sink.write(chunk->data(), std::min(chunk->size(), bytes - offset));
    };
    // Not a compressible type: the server must send every byte rather than a few kilobytes of gzip.
    if (declareLength)
        response.set_content_provider(bytes, "application/octet-stream",
                                      [write](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          return write(offset, sink);
                                      });
    else
        response.set_chunked_content_provider("application/octet-stream", write);
}

long peakResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM: 204800 kB" loses its 6-character label, keeps its first word and
    // gives 204800 / 1024 = 200.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

} // namespace testing_support
