// "/tmp/fd_trans_socket" is one per machine, and the test runs of other build trees on it are no part of
// this run's resource lock: every test holds a lock on "/tmp/fd_trans_socket.lock" for its whole run, and
// then removes the socket file that its runs of the program leave behind (one made by root would keep
// other users' runs from binding the path).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "ethernet_runs.h"
#include "natfeat/fd_passing.h"

namespace {

class RendezvousLock : public testing::Environment {
  public:
    void SetUp() override {
        if (getenv(NETNS_INSIDE)) return; // the test's run of itself: the outer run holds the lock
        fd = open("/tmp/fd_trans_socket.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && flock(fd, LOCK_EX) != 0) ADD_FAILURE() << "flock: " << strerror(errno);
    }
    void TearDown() override {
        if (getenv(NETNS_INSIDE)) return;
        unlink(FD_TRANS_SOCKET);
        if (fd >= 0) close(fd);
    }

  private:
    int fd = -1;
};

[[maybe_unused]] const testing::Environment *const lock =
    testing::AddGlobalTestEnvironment(new RendezvousLock);

} // namespace
