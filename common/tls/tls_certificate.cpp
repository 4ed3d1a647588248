/*
 * Turns OpenSSL certificates into readable text and makes self-signed server certificates. Names
 * and times are printed into memory BIOs and copied out with BioText, and the fingerprint is a
 * colon-separated upper-case hex SHA-256 of the certificate. MakeSelfSignedCertificate builds an
 * EC key and a certificate in memory and renders both as PEM before it writes the files, key
 * first. TlsErrorText drains OpenSSL's error queue, so each failure path leaves it empty for the
 * next operation.
 */
#include "common/tls/tls_certificate.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

#include "common/atomic_file.h"
#include "common/tls/tls_certificate_info.h"

namespace {

// Deleters so that unique_ptr frees each OpenSSL object with its own free function on every return
// path.
struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Copies what was written into a memory BIO; an empty BIO gives an empty string.
std::string BioText(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::string NameText(const X509_NAME *name)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // RFC 2253 form without escaping bytes above 127, so UTF-8 names print as text rather than as
    // escape sequences.
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    return BioText(bio.get());
}

std::string TimeText(const ASN1_TIME *time)
{
    tm parts{};
    // An absent or unparsable time gives an empty string, not a made-up date.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

}  // namespace

std::string TlsErrorText(const std::string &fallback)
{
    unsigned long code = 0;
    unsigned long last = 0;
    // Drains the whole queue: the last code taken is the newest, and nothing stale is left for the
    // next call.
    while ((code = ERR_get_error()) != 0)
        last = code;
    if (last == 0)
        return fallback;
    char text[256];
    ERR_error_string_n(last, text, sizeof text);
    return text;
}

std::string CertificateFingerprint(const x509_st *certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-256 gives 32 bytes, so the text is 32 pairs of hex digits joined by 31 colons, 95
    // characters.
    if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 3);
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0)
            text += ':';
        // High nibble first: the byte 0xAB becomes "AB".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

TlsCertificateInfo CertificateInfoOf(const x509_st *certificate)
{
    TlsCertificateInfo info;
    if (certificate == nullptr)
        return info;
    info.subject = NameText(X509_get_subject_name(certificate));
    info.issuer = NameText(X509_get_issuer_name(certificate));
    info.notBefore = TimeText(X509_get0_notBefore(certificate));
    info.notAfter = TimeText(X509_get0_notAfter(certificate));
    info.fingerprint = CertificateFingerprint(certificate);
    return info;
}

std::string CertificateFileFingerprint(const std::string &certFile, std::string &error)
{
    BioPtr bio(BIO_new_file(certFile.c_str(), "r"));
    if (!bio) {
        error = "Cannot read the certificate file \"" + certFile + "\"";
        ERR_clear_error();
        return {};
    }
    // Only the first PEM certificate is read; any later ones in a chain file are ignored.
    std::unique_ptr<X509, X509Free> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) {
        error = "No certificate in \"" + certFile + "\": " + TlsErrorText("not PEM");
        return {};
    }
    return CertificateFingerprint(certificate.get());
}

bool MakeSelfSignedCertificate(const std::string &certFile, const std::string &keyFile, const std::string &commonName,
                               std::string &error)
{
    // 365-day years without leap days, 315,360,000 seconds.
    constexpr long kTenYears = 10L * 365 * 24 * 3600;
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, X509Free> certificate(X509_new());
    if (!key || !certificate) {
        error = "Cannot make a key: " + TlsErrorText("out of memory");
        return false;
    }
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Serial numbers are signed DER integers; clearing the top bit of the first of these 16
    // big-endian bytes keeps the value positive.
    serial[0] &= 0x7F;  // a positive serial number
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // The version field counts from 0, so 2 is X.509 v3.
    X509_set_version(certificate.get(), 2);
    // Valid from an hour ago, so a peer whose clock runs a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kTenYears);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(commonName.c_str()),
                               -1, -1, 0);
    // Issuer equals subject: the certificate is self-signed with its own key below.
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key.get());
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        error = "Cannot sign the certificate: " + TlsErrorText("unknown error");
        return false;
    }
    BioPtr keyText(BIO_new(BIO_s_mem()));
    BioPtr certText(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_X509(certText.get(), certificate.get());
    // The key is written before the certificate; if the certificate write then fails, the new key
    // file already stands.
    if (!WriteFileAtomically(keyFile, BioText(keyText.get()), 0600)) {
        error = "Cannot write \"" + keyFile + "\"";
        return false;
    }
    if (!WriteFileAtomically(certFile, BioText(certText.get()), 0600)) {
        error = "Cannot write \"" + certFile + "\"";
        return false;
    }
    return true;
}
