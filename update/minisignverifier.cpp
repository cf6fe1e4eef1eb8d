/*
 * Decides whether a signature file in minisign's four-line format vouches for a message under a
 * given public key. The key text and the signature file are first parsed strictly into raw bytes
 * and their key ids compared; only then do the two Ed25519 checks run, the data first and the
 * trusted comment second. The first step that fails names the result, so Verified means that all
 * of them passed. Nothing is kept between calls.
 */
#include "minisignverifier.h"

#include <QList>

#include <sodium.h>

namespace
{
const int keyIdBytes = 8;
const int publicKeyBytes = 32;
const int signatureBytes = 64;
const QByteArray untrustedPrefix = "untrusted comment: ";
const QByteArray trustedPrefix = "trusted comment: ";

// The exact size lets callers cut the result at fixed offsets. On failure out is left untouched.
bool decodeStrict(const QByteArray& text, int expectedSize, QByteArray* out)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return false;
    *out = decoded.decoded;
    return true;
}

QList<QByteArray> lines(const QByteArray& text)
{
    QList<QByteArray> result = text.split('\n');
    for (QByteArray& line : result) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Only empty lines at the end go. One in the middle stays and counts, so a signature file with
    // such a gap no longer has four parts.
    while (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// "Ed" + key id + key, as minisign writes it.
bool parsePublicKey(const QString& text, QByteArray* keyId, QByteArray* key)
{
    QByteArray line;
    for (const QByteArray& candidate : lines(text.toLatin1())) {
        if (candidate.startsWith(untrustedPrefix) || candidate.trimmed().isEmpty())
            continue;
        // A second key line makes the text ambiguous, so it is refused rather than one of the two
        // picked.
        if (!line.isEmpty())
            return false;
        line = candidate;
    }
    QByteArray raw;
    // 2 + 8 + 32 = 42 bytes. If no key line was found, line is still empty and fails the size
    // check here.
    if (!decodeStrict(line, 2 + keyIdBytes + publicKeyBytes, &raw) || !raw.startsWith("Ed"))
        return false;
    *keyId = raw.mid(2, keyIdBytes);
    *key = raw.mid(2 + keyIdBytes);
    return true;
}

bool verifyDetached(const QByteArray& signature, const QByteArray& message, const QByteArray& key)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}
} // namespace

MinisignVerifier::Result MinisignVerifier::verify(const QByteArray& message, const QByteArray& signatureFile,
                                                  const QString& publicKey, QByteArray* trustedComment)
{
    // sodium_init() gives 1 when it has already run, so calling it for each verification is fine;
    // only a negative value is a failure.
    if (sodium_init() < 0)
        return CryptoUnavailable;

    QByteArray keyId, key;
    if (!parsePublicKey(publicKey, &keyId, &key))
        return BadPublicKey;

    const QList<QByteArray> parts = lines(signatureFile);
    if (parts.size() != 4 || !parts[0].startsWith(untrustedPrefix) || !parts[2].startsWith(trustedPrefix))
        return BadSignatureFile;
    QByteArray signatureBlock, globalSignature;
    if (!decodeStrict(parts[1], 2 + keyIdBytes + signatureBytes, &signatureBlock) ||
        !decodeStrict(parts[3], signatureBytes, &globalSignature))
        return BadSignatureFile;
    const QByteArray algorithm = signatureBlock.left(2);
    if (algorithm != "Ed" && algorithm != "ED")
        return BadSignatureFile;
    // The id proves nothing by itself. It tells a signature by another key from one that does not
    // fit the data.
    if (signatureBlock.mid(2, keyIdBytes) != keyId)
        return KeyMismatch;

    const QByteArray signature = signatureBlock.mid(2 + keyIdBytes);
    QByteArray signedData = message;
    // An "ED" signature covers the 64-byte digest, which takes the message's place. The resize
    // detaches signedData from message, so the hash still reads the whole original.
    if (algorithm == "ED") {
        signedData.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char*>(signedData.data()), crypto_generichash_BYTES_MAX,
                           reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<unsigned long long>(message.size()), nullptr, 0);
    }
    if (!verifyDetached(signature, signedData, key))
        return BadSignature;

    const QByteArray comment = parts[2].mid(trustedPrefix.size());
    // The second signature covers the 64 signature bytes followed by the comment without its
    // prefix, which ties the comment to this one signature.
    if (!verifyDetached(globalSignature, signature + comment, key))
        return BadTrustedComment;
    if (trustedComment)
        *trustedComment = comment;
    return Verified;
}

QString MinisignVerifier::describe(Result result)
{
    switch (result) {
    case Verified:
        return "signature verified";
    case BadPublicKey:
        return "public key unusable";
    case BadSignatureFile:
        return "signature file malformed";
    case KeyMismatch:
        return "signed with another key";
    case BadSignature:
        return "signature does not match the data";
    case BadTrustedComment:
        return "trusted comment does not match its signature";
    case CryptoUnavailable:
        return "crypto library unavailable";
    }
    return "unknown";
}
