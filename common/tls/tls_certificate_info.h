#pragma once
#include <string>

#include "common/tls/tls_certificate.h"

struct x509_st;

// Helpers of the TLS library for OpenSSL certificates.
std::string CertificateFingerprint(const x509_st *certificate);
TlsCertificateInfo CertificateInfoOf(const x509_st *certificate);
