#!/usr/bin/python3
"""Makes the certificates of one test run in a folder.

Authorities: "root" (EC P-256) signs "intermediate" (RSA 2048), which signs the server leaves;
"second" (RSA 2048) is another authority that a test may trust without pinning it; "edroot" is an
Ed25519 authority whose key no pin can use.

Files written:
  <name>.cer          DER certificate of root, intermediate, second, edroot and of each leaf
  <name>.crt          the same in PEM, for trust stores
  profiles/<p>.pem    what the server presents for profile p: its certificate chain, then its key

Profiles: good (leaf + intermediate), second (leaf of the second authority), wrong-san, expired,
self-signed, no-intermediate (the good leaf alone).
"""

import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, ed25519, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

HOSTS = ["backend.test", "deploy.actions.test", "deploy.actions.sync"]


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Snoozle test run")])


def certificate(subject, key, issuer, issuer_key, *, ca, hosts=(), days=(-1, 30), path_length=None):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder()
               .subject_name(subject)
               .issuer_name(issuer)
               .public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(now + datetime.timedelta(days=days[0]))
               .not_valid_after(now + datetime.timedelta(days=days[1]))
               .add_extension(x509.BasicConstraints(ca=ca, path_length=path_length), critical=True)
               .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False))
    if ca:
        builder = builder.add_extension(
            x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                          data_encipherment=False, key_agreement=False, key_cert_sign=True, crl_sign=True,
                          encipher_only=False, decipher_only=False), critical=True)
    else:
        builder = (builder
                   .add_extension(x509.SubjectAlternativeName([x509.DNSName(h) for h in hosts]), critical=False)
                   .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False))
    if issuer_key is not key:
        builder = builder.add_extension(
            x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()), critical=False)
    algorithm = None if isinstance(issuer_key, ed25519.Ed25519PrivateKey) else hashes.SHA256()
    return builder.sign(issuer_key, algorithm)


def pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM)


def key_pem(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def main(folder):
    os.makedirs(os.path.join(folder, "profiles"), exist_ok=True)

    def save(label, cert):
        with open(os.path.join(folder, label + ".cer"), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.DER))
        with open(os.path.join(folder, label + ".crt"), "wb") as f:
            f.write(pem(cert))

    def profile(label, chain, key):
        path = os.path.join(folder, "profiles", label + ".pem")
        with open(path, "wb") as f:
            f.write(b"".join(pem(c) for c in chain) + key_pem(key))
        os.chmod(path, 0o600)

    root_key = ec.generate_private_key(ec.SECP256R1())
    root = certificate(name("Snoozle Test Root"), root_key, name("Snoozle Test Root"), root_key, ca=True,
                       days=(-1, 365))
    inter_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    inter = certificate(name("Snoozle Test Intermediate"), inter_key, root.subject, root_key, ca=True,
                        days=(-1, 365), path_length=0)
    second_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    second = certificate(name("Snoozle Second Root"), second_key, name("Snoozle Second Root"), second_key,
                         ca=True, days=(-1, 365))
    ed_key = ed25519.Ed25519PrivateKey.generate()
    edroot = certificate(name("Snoozle Ed25519 Root"), ed_key, name("Snoozle Ed25519 Root"), ed_key, ca=True,
                         days=(-1, 365))
    for label, cert in [("root", root), ("intermediate", inter), ("second", second), ("edroot", edroot)]:
        save(label, cert)

    def leaf(label, issuer, issuer_key, hosts=HOSTS, days=(-1, 30)):
        key = ec.generate_private_key(ec.SECP256R1())
        cert = certificate(name(label), key, issuer.subject, issuer_key, ca=False, hosts=hosts, days=days)
        save("leaf-" + label, cert)
        return cert, key

    good, good_key = leaf("good", inter, inter_key)
    profile("good", [good, inter], good_key)
    profile("no-intermediate", [good], good_key)
    cert, key = leaf("second", second, second_key)
    profile("second", [cert], key)
    cert, key = leaf("wrong-san", inter, inter_key, hosts=["elsewhere.test"])
    profile("wrong-san", [cert, inter], key)
    cert, key = leaf("expired", inter, inter_key, days=(-30, -1))
    profile("expired", [cert, inter], key)
    self_key = ec.generate_private_key(ec.SECP256R1())
    self_signed = certificate(name("self-signed"), self_key, name("self-signed"), self_key, ca=False, hosts=HOSTS)
    save("leaf-self-signed", self_signed)
    profile("self-signed", [self_signed], self_key)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_pki.py FOLDER")
    main(sys.argv[1])
