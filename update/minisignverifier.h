#pragma once

#include <QByteArray>
#include <QString>

// Checks detached signatures in minisign's format: Ed25519 over the data
// (legacy "Ed") or over its BLAKE2b-512 digest (prehashed "ED"), plus the
// global signature over the signature and its trusted comment, so neither
// the data nor the comment can be changed.
class MinisignVerifier
{
public:
    enum Result {
        Verified = 0,
        BadPublicKey,
        BadSignatureFile,
        KeyMismatch,
        BadSignature,
        BadTrustedComment,
        CryptoUnavailable,
    };

    // publicKey: the key's base64 line, or a whole ".pub" file.
    static Result verify(const QByteArray& message, const QByteArray& signatureFile, const QString& publicKey,
                         QByteArray* trustedComment = nullptr);
    static QString describe(Result result);
};
