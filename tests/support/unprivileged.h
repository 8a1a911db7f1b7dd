// The superuser may write any file and drop any name: a check of a refusal that CI runs as root takes
// an ordinary user's rights (nobody's) for as long as this lives. Not root: it changes nothing.
#pragma once

#ifndef _WIN32

#include <QString>

#include <sys/types.h>

class Unprivileged {
public:
    // Gives `folder` and everything in it to that user first, so that its rights are an owner's.
    explicit Unprivileged(const QString& folder);
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // The rights were taken (or there was nothing to drop).
    bool ok() const { return _ok; }

private:
    bool _dropped = false;
    bool _ok = false;
};

#endif
