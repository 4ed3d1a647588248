// Trusted-certificate files from anywhere: a damaged file never trusts what
// it does not name whole, and a fingerprint kept for a host is the one that
// host is then trusted with, while the other hosts keep theirs.
#include <cstdint>
#include <fstream>
#include <string>

#include "client/ftp/trusted_certificates.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const amb::fuzz::ScratchFolder scratch;
    const std::string file = scratch.File("TrustedCertificates.txt");
    amb::fuzz::FuzzInput input(data, size);
    const std::string host = input.Next();
    const std::string fingerprint = input.Next();
    const std::string other = input.Next();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << input.Rest();
    }
    const TTrustedCertificates store(file);
    std::string known;
    const TTrustedCertificates::Verdict before = store.Check(other, "", &known);
    std::string error;
    if (!store.Trust(host, fingerprint, error))
        return 0;  // a name or fingerprint the file cannot hold
    AMB_FUZZ_CHECK(store.Check(host, fingerprint) == TTrustedCertificates::Verdict::Trusted);
    // Another host's verdict is as before (hosts compare without ASCII case).
    std::string lowerHost = host, lowerOther = other;
    for (std::string *name : {&lowerHost, &lowerOther})
        for (char &c : *name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    if (lowerOther != lowerHost) {
        std::string knownAfter;
        AMB_FUZZ_CHECK(store.Check(other, "", &knownAfter) == before);
        AMB_FUZZ_CHECK(knownAfter == known);
    }
    return 0;
}
