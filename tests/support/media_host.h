#pragma once
// A media host on 127.0.0.1 for the detail screen's playback tests: a long ffmpeg-made stream
// under /hls/, embed addresses that redirect to it, a slow embed that finally answers 404, an
// address that never answers within a test's time, addresses under /hostile/ that answer the way a
// broken or hostile host does, and a count of what was asked.

#include "support/local_http_server.h"

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class MediaHost {
public:
    static constexpr qint64 kMinute = 60'000;
    // A long, cheap stream (one frame a second, no sound), so that resume positions of tens of
    // minutes exist.
    static constexpr qint64 kMediaMs = 45 * kMinute;

    MediaHost();
    ~MediaHost() { m_released = true; }

    QString url(const QString& path) const { return m_http.base() + path; }
    // Requests whose path starts with prefix, counted once their answer is written.
    int count(const std::string& prefix);
    int segmentCount();

    // ffmpeg made the media and the server runs.
    bool ok = false;
    // A local playlist no remote address may ever make the client open.
    QString sentinel;

private:
    void installHostileRoutes(httplib::Server& server);

    std::atomic<int> m_changingAnswers{0};
    QTemporaryDir m_dir;
    // Declared before the server, whose handlers use them until its threads are joined.
    std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::atomic<bool> m_released{false};
    LocalHttpServer m_http;
};

} // namespace testing_support
