#pragma once
// A file size limit for the tests of writes that fail half-way, as on a full disk.
#include <csignal>

#include <sys/resource.h>

// Lowers the file size limit of the process until Release or the end of the object, so that a
// write fails half-way as on a full disk; even root cannot write past it. SIGXFSZ is ignored
// meanwhile, so the write reports an error instead of ending the process.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes) {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &FSaved) != 0)
            return;
        struct rlimit Small = FSaved;
        Small.rlim_cur = Bytes;
        FActive = setrlimit(RLIMIT_FSIZE, &Small) == 0;
    }
    ~TFileSizeLimit() { Release(); }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool Active() const { return FActive; }

    void Release() {
        if (FReleased)
            return;
        FReleased = true;
        if (FActive)
            setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    struct rlimit FSaved {};
    void (*FOldHandler)(int) = nullptr;
    bool FActive = false;
    bool FReleased = false;
};
