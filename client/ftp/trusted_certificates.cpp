/*
 * Keeps the store in a plain text file that is read and parsed in full on every Check and
 * rewritten in full by Trust. Nothing is cached between calls. Load turns the file into a map
 * keyed by the lower-cased host name. Check looks up one host in that map, and Trust adds or
 * replaces one entry and writes the whole map back atomically.
 */
#include "client/ftp/trusted_certificates.h"

#include <algorithm>

#include "common/atomic_file.h"
#include "common/texts.h"

namespace {

// Host names compare without regard to ASCII case.
std::string HostKey(const std::string &host)
{
    return LowerAscii(host);
}

// A stored text must be non-empty and hold no space, control character or DEL, so it can never
// break the "host fingerprint" line format.
bool IsStorable(const std::string &text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
    });
}

}  // namespace

std::map<std::string, std::string> TTrustedCertificates::Load() const
{
    std::map<std::string, std::string> kept;
    std::string contents;
    if (!ReadWholeFile(path_, contents))
        return kept;
    size_t start = 0;
    // Lines split at LF, with a trailing CR dropped. Host and fingerprint split at the first
    // space. For example, "Host.A AB:CD\r" gives the key "host.a" and the fingerprint "AB:CD". A
    // second space leaves one in the fingerprint, and IsStorable then drops the line.
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        std::string line = contents.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;  // a damaged line trusts nothing
        const std::string host = line.substr(0, blank);
        const std::string fingerprint = line.substr(blank + 1);
        if (IsStorable(host) && IsStorable(fingerprint))
            kept[HostKey(host)] = fingerprint;
    }
    return kept;
}

TTrustedCertificates::Verdict TTrustedCertificates::Check(const std::string &host, const std::string &fingerprint,
                                                          std::string *knownFingerprint) const
{
    const std::map<std::string, std::string> kept = Load();
    const auto found = kept.find(HostKey(host));
    if (found == kept.end())
        return Verdict::Unknown;
    if (knownFingerprint != nullptr)
        *knownFingerprint = found->second;
    // Fingerprints compare exactly, with case counting, unlike host names.
    return found->second == fingerprint ? Verdict::Trusted : Verdict::Changed;
}

bool TTrustedCertificates::Trust(const std::string &host, const std::string &fingerprint, std::string &error) const
{
    if (!IsStorable(host) || !IsStorable(fingerprint)) {
        error = "Cannot keep a certificate for the host \"" + host + "\"";
        return false;
    }
    // The file is rebuilt from what Load kept, so damaged lines are not written back. Lines come
    // out sorted by lower-cased host.
    std::map<std::string, std::string> kept = Load();
    kept[HostKey(host)] = fingerprint;
    std::string contents;
    for (const auto &[name, print] : kept)
        contents += name + " " + print + "\n";
    if (!WriteFileAtomically(path_, contents, 0600)) {
        error = "Cannot write \"" + path_ + "\"";
        return false;
    }
    return true;
}
