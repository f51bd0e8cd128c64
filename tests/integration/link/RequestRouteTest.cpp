/*
 * Builds raw HTTP request heads as bytes, passes them to routeRequest and compares the
 * RequestRoute that comes back with the expected one: an invitation, a web file, an input post, an
 * attempt probe or an error status. Small builder functions assemble the heads, and most tests put
 * them in a table of RouteCase rows that one loop runs through. The last tests call
 * parseRequestHead and peerAddressText directly, below the routing. The tests share nothing but
 * the constant machine and maxAttemptIdBytes, so they can run in any order.
 */
#include "peer/link/HttpRequestHead.h"
#include "peer/link/PeerAddress.h"
#include "peer/link/RequestRoute.h"

#include <gtest/gtest.h>

namespace quillfern::peer {
namespace {

// The machine the requests below are sent to.
const LocalNames machine{{QHostAddress(QStringLiteral("192.168.1.20"))}, QStringLiteral("h")};

// Valid but for what each case changes.
QByteArray upgradeRequest(QByteArray target = "/session?name=Anna%27s%20phone", QByteArray fields = {})
{
    // Empty means "use the usual fields", so a head with no fields at all can't be built here. The
    // default Host carries a port although machine holds a bare address, and the typical case
    // still expects an invitation: the port doesn't stop the name from matching.
    if (fields.isEmpty()) {
        // Each field brings its own CRLF, because the return below adds just the empty line that
        // ends the head. The key is 24 base64 characters including two of padding, which makes 16
        // bytes, the length a WebSocket handshake asks for.
        fields = "Host: 192.168.1.20:47913\r\n"
                 "Upgrade: websocket\r\n"
                 "Connection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 "Sec-WebSocket-Version: 13\r\n";
    }
    // The target goes in exactly as given, so callers must percent-encode it themselves. A raw
    // space would split the request line.
    return "GET " + target + " HTTP/1.1\r\n" + fields + "\r\n";
}

// Leaves Sec-WebSocket-Version out so that each case supplies it, or omits it by passing an empty
// string. The argument may hold several fields, each ending in CRLF, and they land after Host: h.
// That is how one case gets a second Host.
QByteArray withField(const QByteArray &line)
{
    return upgradeRequest("/session?name=x", "Host: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                                 + line);
}

// One row of a table: the bytes to route and the result they must give. The rows are
// brace-initialized by position, so changing the order of the members means changing each table.
struct RouteCase {
    // Printed when the row fails, which is the quickest way to find it, as the loops report the
    // same source line for each row.
    const char *what;
    QByteArray head;
    RequestRoute route;
};

TEST(RequestRoute, OnlyTheSessionUpgradeOpensAnInvitation)
{
    // Expects an invitation with neither pairing secret nor credential, and leaves the members
    // after them at their defaults. fromUtf8 matters for the case whose name starts with an
    // accented letter.
    const auto invitation = [](const char *name) {
        return RequestRoute{SessionInvitation{QString::fromUtf8(name), {}, {}}};
    };
    const RequestRoute bad{HttpStatus::badRequest};
    const RequestRoute forbidden{HttpStatus::forbidden};
    const RequestRoute notFound{HttpStatus::notFound};
    // The POST case has no upgrade fields either, yet expects this status and not badRequest, so
    // the method must be judged before the upgrade.
    const RequestRoute notAllowed{HttpStatus::methodNotAllowed};
    // Names are percent-decoded and then cleaned: %C3%89lo%0A%E2%80%AEdi loses its line feed and
    // its right-to-left override and becomes Élodi. A missing or empty name becomes "Unnamed
    // device". The replace calls are case-sensitive, so "websocket" changes the Upgrade value and
    // leaves the Sec-WebSocket field names alone. Swapping dGhl for d*hl keeps the key's length,
    // so that row tests the alphabet alone. In the rebound.example row Origin and Host agree with
    // each other, so comparing those two isn't enough: Host must also be one of the machine's
    // names.
    const RouteCase cases[] = {
        {"typical phone", upgradeRequest(), invitation("Anna's phone")},
        {"field names in any case, tokens in lists",
         upgradeRequest("/session?name=A",
                        "host: h\r\nUPGRADE: WebSocket\r\nconnection: keep-alive, upgrade\r\n"
                        "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"),
         invitation("A")},
        {"repeated Connection fields combine",
         upgradeRequest("/session?name=A", "Host: h\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n"
                                           "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                           "Sec-WebSocket-Version: 13\r\n"),
         invitation("A")},
        {"first name wins, other parameters ignored", upgradeRequest("/session?v=2&name=First&name=Second"),
         invitation("First")},
        {"plus stays a plus", upgradeRequest("/session?name=A+B"), invitation("A+B")},
        {"a pairing secret and a credential beside the name, the first of each",
         upgradeRequest("/session?pair=s%2Dcret&name=A&credential=qf1.ab.c_d&pair=second&credential=x"),
         RequestRoute{SessionInvitation{QStringLiteral("A"), QStringLiteral("s-cret"), QStringLiteral("qf1.ab.c_d")}}},
        {"UTF-8 name, controls stripped", upgradeRequest("/session?name=%C3%89lo%0A%E2%80%AEdi"), invitation("Élodi")},
        {"no name", upgradeRequest("/session"), invitation("Unnamed device")},
        {"empty name", upgradeRequest("/session?name="), invitation("Unnamed device")},
        {"session with a trailing slash", upgradeRequest("/session/?name=x"), notFound},
        {"absolute target", upgradeRequest("https://h/session?name=x"), notFound},
        {"POST", "POST /session HTTP/1.1\r\nHost: h\r\n\r\n", notAllowed},
        {"page's own origin", withField("Sec-WebSocket-Version: 13\r\nOrigin: https://H\r\n"), invitation("x")},
        {"another site's page", withField("Sec-WebSocket-Version: 13\r\nOrigin: https://evil.example\r\n"), forbidden},
        {"our host over plain http", withField("Sec-WebSocket-Version: 13\r\nOrigin: http://h\r\n"), forbidden},
        {"opaque origin", withField("Sec-WebSocket-Version: 13\r\nOrigin: null\r\n"), forbidden},
        {"origin with another port", withField("Sec-WebSocket-Version: 13\r\nOrigin: https://h:8443\r\n"), forbidden},
        {"HTTP/1.0",
         "GET /session HTTP/1.0\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         bad},
        {"no Host",
         upgradeRequest("/session", "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n"),
         bad},
        {"plain GET without upgrade", "GET /session HTTP/1.1\r\nHost: h\r\n\r\n", bad},
        {"upgrade to something else", withField("Sec-WebSocket-Version: 13\r\n").replace("websocket", "h2c"), bad},
        {"old WebSocket version", withField("Sec-WebSocket-Version: 8\r\n"), bad},
        {"no version", withField(""), bad},
        {"key of the wrong length",
         withField("Sec-WebSocket-Version: 13\r\n").replace("dGhlIHNhbXBsZSBub25jZQ==", "dGhlIHNhbXBsZQ=="), bad},
        {"key that is not base64", withField("Sec-WebSocket-Version: 13\r\n").replace("dGhl", "d*hl"), bad},
        {"not HTTP at all", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", bad},
        {"another site's name for this machine",
         upgradeRequest("/session?name=x", "Host: rebound.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                           "Sec-WebSocket-Version: 13\r\nOrigin: https://rebound.example\r\n"),
         RequestRoute{HttpStatus::misdirectedRequest}},
        {"two Hosts", withField("Sec-WebSocket-Version: 13\r\nHost: h\r\n"), bad},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, so one run shows each
    // broken case.
    for (const RouteCase &c : cases)
        EXPECT_EQ(routeRequest(c.head, machine), c.route) << c.what;
}

// Sends the target untouched, so dot segments, backslashes and percent escapes reach the router as
// written, without the tidying a browser or URL class would do first.
QByteArray getRequest(const QByteArray &target, const QByteArray &method = "GET")
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 192.168.1.20:47913\r\nAccept: */*\r\n\r\n";
}

// Files are found by comparing the path, cut at the question mark, with a fixed set of names,
// without decoding or normalizing it. So /remote.js?v=2 is served, while /remote%2ejs,
// /x/../remote.js and /REMOTE.JS are not found, although each could be read as the same file.
TEST(RequestRoute, GetServesOnlyTheWebRemotesOwnFiles)
{
    // The resource is the full path inside the program's Qt resources. It differs from the
    // requested path: / gives :/web/index.html, while asking for /index.html or /web/index.html
    // finds nothing.
    const auto asset = [](const char *resource, const char *type) {
        return RequestRoute{WebAsset{QString::fromLatin1(resource), type}};
    };
    const RequestRoute notFound{HttpStatus::notFound};
    // The rows also fix how Host depends on the version. HTTP/1.0 may leave it out and still get
    // the page, HTTP/1.1 without it is a bad request, and a Host that names another machine is
    // misdirected under both versions. The row for /session? shows that the session path with an
    // empty query is still recognized: it fails for want of an upgrade, not as an unknown file.
    const RouteCase cases[] = {
        {"page", getRequest("/"), asset(":/web/index.html", "text/html; charset=utf-8")},
        {"script", getRequest("/remote.js"), asset(":/web/remote.js", "text/javascript; charset=utf-8")},
        {"style", getRequest("/remote.css"), asset(":/web/remote.css", "text/css; charset=utf-8")},
        {"icon", getRequest("/icon.svg"), asset(":/web/icon.svg", "image/svg+xml; charset=utf-8")},
        {"texts module", getRequest("/l10n.js"), asset(":/web/l10n.js", "text/javascript; charset=utf-8")},
        {"a language's texts", getRequest("/l10n/de.json"), asset(":/web/l10n/de.json", "application/json")},
        {"query ignored", getRequest("/remote.js?v=2"), asset(":/web/remote.js", "text/javascript; charset=utf-8")},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", asset(":/web/index.html", "text/html; charset=utf-8")},
        {"unknown file", getRequest("/favicon.ico"), notFound},
        {"page under its resource name", getRequest("/index.html"), notFound},
        {"resource prefix", getRequest("/web/index.html"), notFound},
        {"another resource of the program", getRequest("/cloud/configuration.json"), notFound},
        {"a language without texts", getRequest("/l10n/sv.json"), notFound},
        {"the texts' folder", getRequest("/l10n/"), notFound},
        {"case differs", getRequest("/REMOTE.JS"), notFound},
        {"trailing slash", getRequest("/remote.js/"), notFound},
        {"dot segments", getRequest("/../remote.js"), notFound},
        {"dot segment inside", getRequest("/x/../remote.js"), notFound},
        {"encoded dots", getRequest("/%2e%2e/%2e%2e/etc/passwd"), notFound},
        {"encoded slash", getRequest("/..%2fetc%2fpasswd"), notFound},
        {"encoded name of a served file", getRequest("/remote%2ejs"), notFound},
        {"double slash", getRequest("//etc/passwd"), notFound},
        {"backslashes", getRequest("/..\\..\\etc\\passwd"), notFound},
        {"encoded NUL", getRequest("/index.html%00"), notFound},
        {"encoded NUL after a served file", getRequest("/remote.js%00.png"), notFound},
        {"absolute form", getRequest("https://192.168.1.20:47913/"), notFound},
        {"empty query on the session path", getRequest("/session?"), RequestRoute{HttpStatus::badRequest}},
        {"page under another site's name", "GET / HTTP/1.1\r\nHost: rebound.example:47913\r\n\r\n",
         RequestRoute{HttpStatus::misdirectedRequest}},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", RequestRoute{HttpStatus::badRequest}},
        {"HTTP/1.0 under another site's name", "GET / HTTP/1.0\r\nHost: rebound.example\r\n\r\n",
         RequestRoute{HttpStatus::misdirectedRequest}},
    };
    for (const RouteCase &c : cases)
        EXPECT_EQ(routeRequest(c.head, machine), c.route) << c.what;
}

// The method is judged before the path: even /nowhere answers methodNotAllowed, not notFound.
// Lowercase "get" is refused too, since HTTP methods are case-sensitive. The one exception, POST
// to /input, has its own test below.
TEST(RequestRoute, OnlyGetIsAllowed)
{
    for (const char *method : {"HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE", "CONNECT", "get"}) {
        for (const char *target : {"/", "/remote.js", "/session", "/nowhere"})
            EXPECT_EQ(routeRequest(getRequest(target, method), machine), RequestRoute{HttpStatus::methodNotAllowed})
                << method << ' ' << target;
    }
}

// Takes the whole request line, without its CRLF, so that a case can vary method and version as
// well as target. Host is added here, so the fields passed in must not repeat it. Unlike in
// upgradeRequest, empty fields really mean that none follow Host.
QByteArray fallbackRequest(const QByteArray &requestLine, const QByteArray &fields = {})
{
    return requestLine + "\r\nHost: 192.168.1.20:47913\r\n" + fields + "\r\n";
}

// Valid but for what each case changes.
QByteArray inputPost(const QByteArray &fields = "X-Quillfern-Link: t0k-en_\r\nContent-Type: text/plain\r\n"
                                                "Content-Length: 42\r\n",
                     const QByteArray &version = "HTTP/1.1")
{
    // Fields given by a caller replace all three defaults together, so a case that changes one of
    // them has to restate the others.
    return fallbackRequest("POST /input " + version, fields);
}

// GET /events follows the session's rules for name, pairing secret, credential and Origin but
// needs no upgrade fields. The attempt is optional for both, and a malformed one is dropped while
// the invitation stands.
TEST(RequestRoute, TheEventStreamInvitesLikeTheSessionAndBothNameTheirAttempt)
{
    // Mixes upper and lower case with - and _, the two characters base64url uses where plain
    // base64 has + and /.
    const QByteArray attempt = "AbCdEfGhIjKlMnOpQrSt-_";
    // The attempt defaults to empty, which is what a row expects when the request has none or has
    // one that was dropped.
    const auto streamInvitation = [](const char *name, QByteArray attempt = {}) {
        return RequestRoute{
            SessionInvitation{QString::fromUtf8(name), {}, {}, LinkTransport::eventStream, std::move(attempt)}};
    };
    // The two length rows sit on either side of the limit: maxAttemptIdBytes characters are kept,
    // and one more leaves the attempt empty. a%2Bb fails whether or not it is decoded, because
    // neither % nor + belongs to base64url. As with names, the first of several attempts counts.
    const RouteCase cases[] = {
        {"typical page", fallbackRequest("GET /events?name=Anna%27s%20phone&attempt=" + attempt + " HTTP/1.1"),
         streamInvitation("Anna's phone", attempt)},
        {"pairing secret and credential as for the session",
         fallbackRequest("GET /events?pair=s%2Dcret&name=A&credential=qf1.ab.c_d&pair=x HTTP/1.1"),
         RequestRoute{SessionInvitation{QStringLiteral("A"), QStringLiteral("s-cret"), QStringLiteral("qf1.ab.c_d"),
                                        LinkTransport::eventStream}}},
        {"no name", fallbackRequest("GET /events HTTP/1.1"), streamInvitation("Unnamed device")},
        {"the page's own origin",
         fallbackRequest("GET /events?name=x HTTP/1.1", "Origin: https://192.168.1.20:47913\r\n"),
         streamInvitation("x")},
        {"another site's page", fallbackRequest("GET /events?name=x HTTP/1.1", "Origin: https://evil.example\r\n"),
         RequestRoute{HttpStatus::forbidden}},
        {"events under another name", fallbackRequest("GET /events/ HTTP/1.1"), RequestRoute{HttpStatus::notFound}},
        {"events posted", fallbackRequest("POST /events HTTP/1.1"), RequestRoute{HttpStatus::methodNotAllowed}},
        {"attempt of the longest length",
         fallbackRequest("GET /events?attempt=" + QByteArray(maxAttemptIdBytes, 'a') + " HTTP/1.1"),
         streamInvitation("Unnamed device", QByteArray(maxAttemptIdBytes, 'a'))},
        {"attempt too long, the invitation stands",
         fallbackRequest("GET /events?attempt=" + QByteArray(maxAttemptIdBytes + 1, 'a') + " HTTP/1.1"),
         streamInvitation("Unnamed device")},
        {"attempt that is not base64url", fallbackRequest("GET /events?attempt=a%2Bb HTTP/1.1"),
         streamInvitation("Unnamed device")},
        {"the first attempt wins", fallbackRequest("GET /events?attempt=first&attempt=second HTTP/1.1"),
         streamInvitation("Unnamed device", "first")},
        {"the session's attempt", upgradeRequest("/session?name=x&attempt=" + attempt),
         RequestRoute{SessionInvitation{QStringLiteral("x"), {}, {}, LinkTransport::webSocket, attempt}}},
    };
    for (const RouteCase &c : cases)
        EXPECT_EQ(routeRequest(c.head, machine), c.route) << c.what;
}

// Here a bad id is answered with notFound, whereas /events drops it and goes on, since a probe has
// nothing else to offer. Ab%43d would decode to the well-formed AbCd but is refused all the same,
// so the id is checked as it was sent. Clients must send it unescaped and without = padding.
TEST(RequestRoute, TheAttemptProbeNamesOnlyAWellFormedAttempt)
{
    const RequestRoute notFound{HttpStatus::notFound};
    const RouteCase cases[] = {
        {"typical page", fallbackRequest("GET /attempt?id=AbCdEfGhIjKlMnOpQrSt-_ HTTP/1.1"),
         RequestRoute{AttemptProbe{"AbCdEfGhIjKlMnOpQrSt-_"}}},
        {"longest id", fallbackRequest("GET /attempt?id=" + QByteArray(maxAttemptIdBytes, '_') + " HTTP/1.1"),
         RequestRoute{AttemptProbe{QByteArray(maxAttemptIdBytes, '_')}}},
        {"id too long", fallbackRequest("GET /attempt?id=" + QByteArray(maxAttemptIdBytes + 1, '_') + " HTTP/1.1"),
         notFound},
        {"no id", fallbackRequest("GET /attempt HTTP/1.1"), notFound},
        {"empty id", fallbackRequest("GET /attempt?id= HTTP/1.1"), notFound},
        {"padded base64", fallbackRequest("GET /attempt?id=AbCd== HTTP/1.1"), notFound},
        {"percent-encoded", fallbackRequest("GET /attempt?id=Ab%43d HTTP/1.1"), notFound},
        {"another method", fallbackRequest("POST /attempt?id=AbCd HTTP/1.1"),
         RequestRoute{HttpStatus::methodNotAllowed}},
    };
    for (const RouteCase &c : cases)
        EXPECT_EQ(routeRequest(c.head, machine), c.route) << c.what;
}

// Each requirement has its own status: forbidden for a missing or empty token or a foreign Origin,
// lengthRequired for no length, badRequest for a malformed length or any Transfer-Encoding, and
// unsupportedMediaType for a type other than text/plain or NDJSON. The media type is compared
// without regard to case, and its charset parameter is ignored.
TEST(RequestRoute, AnInputPostIsTakenOnlyWithATokenAKnownLengthAndLinesOfText)
{
    // The last flag follows HTTP's defaults: an HTTP/1.1 connection stays open unless the client
    // sends Connection: close, and an HTTP/1.0 one closes after the answer.
    const auto post = [](qint64 length, bool expectsContinue, bool keepAlive) {
        return RequestRoute{InputPost{"t0k-en_", length, expectsContinue, keepAlive}};
    };
    // Both pieces end in CRLF so that the rows can join them in front of further fields.
    const QByteArray token = "X-Quillfern-Link: t0k-en_\r\n";
    const QByteArray text = "Content-Type: text/plain\r\n";
    // Zero is a valid length, an empty batch. Two lengths are refused even when they agree, as
    // with 9 and 9. 9999999999999999999 has as many digits as the largest qint64,
    // 9223372036854775807, but exceeds it, so counting digits would not catch it. The path must be
    // exactly /input for a POST to be accepted: /input/ gives methodNotAllowed, like a POST to any
    // path not meant for it, while GET /input is notFound because there the method is fine and the
    // path is not.
    const RouteCase cases[] = {
        {"typical page", inputPost(), post(42, false, true)},
        {"NDJSON with a charset, field names in any case",
         inputPost("x-quillfern-link: t0k-en_\r\ncontent-type: Application/X-NDJSON; charset=utf-8\r\n"
                   "content-length: 7\r\n"),
         post(7, false, true)},
        {"empty batch", inputPost(token + text + "Content-Length: 0\r\n"), post(0, false, true)},
        {"the client waits to be told to go on",
         inputPost(token + text + "Content-Length: 9\r\nExpect: 100-continue\r\n"), post(9, true, true)},
        {"the client closes after the answer", inputPost(token + text + "Content-Length: 9\r\nConnection: close\r\n"),
         post(9, false, false)},
        {"HTTP/1.0 closes after the answer", inputPost(token + text + "Content-Length: 9\r\n", "HTTP/1.0"),
         post(9, false, false)},
        {"the page's own origin",
         inputPost(token + text + "Content-Length: 9\r\nOrigin: https://192.168.1.20:47913\r\n"), post(9, false, true)},
        {"another site's page", inputPost(token + text + "Content-Length: 9\r\nOrigin: https://evil.example\r\n"),
         RequestRoute{HttpStatus::forbidden}},
        {"no token", inputPost(text + "Content-Length: 9\r\n"), RequestRoute{HttpStatus::forbidden}},
        {"empty token", inputPost("X-Quillfern-Link:\r\n" + text + "Content-Length: 9\r\n"),
         RequestRoute{HttpStatus::forbidden}},
        {"no length", inputPost(token + text), RequestRoute{HttpStatus::lengthRequired}},
        {"chunked", inputPost(token + text + "Transfer-Encoding: chunked\r\n"), RequestRoute{HttpStatus::badRequest}},
        {"chunked beside a length", inputPost(token + text + "Content-Length: 9\r\nTransfer-Encoding: chunked\r\n"),
         RequestRoute{HttpStatus::badRequest}},
        {"length that is not a number", inputPost(token + text + "Content-Length: 9a\r\n"),
         RequestRoute{HttpStatus::badRequest}},
        {"negative length", inputPost(token + text + "Content-Length: -1\r\n"), RequestRoute{HttpStatus::badRequest}},
        {"two lengths", inputPost(token + text + "Content-Length: 9\r\nContent-Length: 9\r\n"),
         RequestRoute{HttpStatus::badRequest}},
        {"length beyond any number", inputPost(token + text + "Content-Length: 9999999999999999999\r\n"),
         RequestRoute{HttpStatus::badRequest}},
        {"JSON rather than lines", inputPost(token + "Content-Type: application/json\r\nContent-Length: 9\r\n"),
         RequestRoute{HttpStatus::unsupportedMediaType}},
        {"a form", inputPost(token + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n"),
         RequestRoute{HttpStatus::unsupportedMediaType}},
        {"no type", inputPost(token + "Content-Length: 9\r\n"), RequestRoute{HttpStatus::unsupportedMediaType}},
        {"input fetched", fallbackRequest("GET /input HTTP/1.1"), RequestRoute{HttpStatus::notFound}},
        {"input put", fallbackRequest("PUT /input HTTP/1.1", token + text + "Content-Length: 9\r\n"),
         RequestRoute{HttpStatus::methodNotAllowed}},
        {"input under another name", fallbackRequest("POST /input/ HTTP/1.1", token + text + "Content-Length: 9\r\n"),
         RequestRoute{HttpStatus::methodNotAllowed}},
        {"input for another site's name",
         "POST /input HTTP/1.1\r\nHost: rebound.example\r\n" + token + text + "Content-Length: 9\r\n\r\n",
         RequestRoute{HttpStatus::misdirectedRequest}},
    };
    for (const RouteCase &c : cases)
        EXPECT_EQ(routeRequest(c.head, machine), c.route) << c.what;
}

// parseRequestHead must give an empty result for each of these heads and not repair them or keep
// the part it could read. Lines end in CRLF, single spaces separate the parts of the request line,
// and nothing may follow the empty line.
TEST(RequestHead, MalformedHeadsAreRefused)
{
    // The literal with \x01 is split in two because a hex escape takes in as many hex digits as
    // follow: written in one piece, \x01b would be the single character 0x1b and the b would be
    // lost.
    const char *heads[] = {
        "",
        "\r\n\r\n",
        "GET /session HTTP/1.1\r\nHost: h\r\n",                // no empty line
        "GET /session HTTP/1.1\nHost: h\n\n",                  // bare LF
        "GET /session HTTP/1.1\r\nHost: h\nX: y\r\n\r\n",      // LF inside a line
        "GET /session HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", // obsolete line folding
        "GET /session HTTP/1.1\r\nHost h\r\n\r\n",             // field without a colon
        "GET /session HTTP/1.1\r\nBad Name: h\r\n\r\n",        // space in a field name
        "GET /session HTTP/1.1\r\n: h\r\n\r\n",                // empty field name
        ("GET /session HTTP/1.1\r\nX: a\x01"
         "b\r\n\r\n"),                                  // control character in a value
        "GET /session HTTP/1.1\r\n\r\nHost: h\r\n\r\n", // something after the head
        "GET /session\r\n\r\n",                         // no version
        "GET  /session HTTP/1.1\r\n\r\n",               // empty target
        "GET /se ssion HTTP/1.1\r\n\r\n",               // space in the target
        "GET /session HTTP/2.0\r\n\r\n",                // not HTTP/1.x
        "GET /session HTTP/1.10\r\n\r\n",
    };
    // The quotes in the message make the empty head visible when it is the one that fails.
    for (const char *head : heads)
        EXPECT_FALSE(parseRequestHead(head)) << '"' << QByteArray(head).toStdString() << '"';
}

// Field names are looked up without regard to case, and repeated fields are joined into one list.
// The routing of two Connection fields, keep-alive and Upgrade, depends on that joining.
TEST(RequestHead, FieldsKeepTheirOrderAndRepeats)
{
    const auto head = parseRequestHead("GET /x?y HTTP/1.1\r\nHost:h\r\nAccept: a \r\nACCEPT:\tb\r\nEmpty:\r\n\r\n");

    // Must be ASSERT: the lines below dereference head, which is not allowed if parsing gave
    // nothing.
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    // The parser keeps the query in the target. Cutting it off is left to the routing.
    EXPECT_EQ(head->target, "/x?y");
    EXPECT_EQ(head->version, "HTTP/1.1");
    EXPECT_EQ(head->fieldValue("host"), "h");
    // "Accept: a " and "ACCEPT:\tb" lose the spaces and the tab around their values and are joined
    // in order of arrival, giving "a, b".
    EXPECT_EQ(head->fieldValue("accept"), "a, b");
    // An empty value still counts as present, so callers can tell a field sent empty from one not
    // sent.
    EXPECT_TRUE(head->hasField("empty"));
    EXPECT_FALSE(head->hasField("missing"));
}

// An IPv4 peer that reaches an IPv6 socket appears as an IPv4-mapped address. The ::ffff: prefix
// is dropped so that the same device reads the same either way, while a real IPv6 address such as
// fe80::1 stays as it is.
TEST(PeerAddress, IsShownTheWayAPersonReadsIt)
{
    EXPECT_EQ(peerAddressText(QHostAddress(QStringLiteral("::ffff:192.168.1.7"))), QStringLiteral("192.168.1.7"));
    EXPECT_EQ(peerAddressText(QHostAddress(QStringLiteral("192.168.1.7"))), QStringLiteral("192.168.1.7"));
    EXPECT_EQ(peerAddressText(QHostAddress(QStringLiteral("fe80::1"))), QStringLiteral("fe80::1"));
}

} // namespace
} // namespace quillfern::peer
