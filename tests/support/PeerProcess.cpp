/*
 * Runs the peer tool as a child process joined by two pipes: the parent writes to the tool's stdin
 * and reads one line of ports from its stdout. The constructor forks, execs the tool found beside
 * the running executable, parses the ports and then closes the read end. Finish closes stdin,
 * which ends the tool, then reaps the child for its exit code; the destructor calls Finish.
 */
#include "support/PeerProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace corvane::testing {

namespace {
// When /proc/self/exe cannot be read, it returns a bare name, which execv resolves against the
// current directory.
std::string ToolPath()
{
    char self[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "corvane_peer_tool";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "corvane_peer_tool";
}
} // namespace

PeerProcess::PeerProcess(const std::vector<std::string>& args)
{
    int in[2], out[2];
    if (::pipe(in) != 0)
        return;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    const std::string tool = ToolPath();
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    if (m_pid < 0) {
        ::close(out[0]);
        return;
    }
    FILE* f = ::fdopen(out[0], "r");
    unsigned module = 0, callback = 0;
    // If the line doesn't match, both ports stay 0, so ok() is false.
    if (f && std::fscanf(f, "module 127.0.0.1 %u callback 127.0.0.1 %u", &module, &callback) == 2) {
        m_modulePort = static_cast<uint16_t>(module);
        m_callbackPort = static_cast<uint16_t>(callback);
    }
    if (f)
        std::fclose(f);
}

int PeerProcess::Finish()
{
    if (m_stdin >= 0) {
        ::close(m_stdin);
        m_stdin = -1;
    }
    if (m_pid > 0) {
        int status = 0;
        if (::waitpid(m_pid, &status, 0) == m_pid)
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
    }
    return m_exit;
}

PeerProcess::~PeerProcess() { Finish(); }

} // namespace corvane::testing
