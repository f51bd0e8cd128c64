#pragma once

namespace quillfern::remote {

// What quillfern-remote tells the shell; listed in --help.
enum class ExitCode {
    success = 0,
    // Also: --forget found no credential for that desktop.
    usage = 2,
    // The desktop could not be reached, or the connection broke.
    connectionFailed = 3,
    // TLS failed, or the desktop's certificate did not match --pin, or not
    // the one a stored credential belongs to.
    tlsFailed = 4,
    // The user at the desktop said no (HTTP 403), or the desktop no longer
    // trusts this client (close code 4403).
    declined = 5,
    // The desktop already has as many phones waiting as it takes (HTTP 503).
    busy = 6,
    // Nobody answered in time (HTTP 408), or --timeout passed.
    timedOut = 7,
    // The desktop refused the request itself (HTTP 400 or another status).
    refused = 8,
    // Browsing for NAME or --list failed (no avahi-daemon), or no desktop of
    // that name was found.
    browsingFailed = 9,
    // --forget could not write the credentials file.
    credentialsUnwritable = 10,
};

} // namespace quillfern::remote
