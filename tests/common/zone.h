#pragma once
// The process's time zone set to one zone for the life of the object and put
// back afterwards. The test main leaves TZ as the environment gives it
// (America/New_York when unset); a test whose expectations belong to one
// zone pins it with this.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testfix {

class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace testfix
