"""Release offers of the stand-in service: the /v1/pc-version answer, its
Ed25519 signatures made with the test release key, and the release files
themselves, served at the paths the offer names."""
import base64
import hashlib
import os
import subprocess
import tempfile
import urllib.parse

PLATFORM = 'windows'
OWN_VERSION = '7.4'


def sign(key_file, data):
    """Plain Ed25519 over data, base64; openssl does the curve work."""
    with tempfile.NamedTemporaryFile(prefix='zelk-podpis-') as f:
        f.write(data)
        f.flush()
        out = subprocess.run(['openssl', 'pkeyutl', '-sign', '-inkey', key_file, '-rawin', '-in', f.name],
                             capture_output=True, check=True).stdout
    if len(out) != 64:
        raise RuntimeError('openssl gave a signature of %d bytes' % len(out))
    return base64.b64encode(out).decode()


def statement(version, name, digest_hex):
    """What the version signature covers."""
    return ('zelk-vypusk/1\n%s\n%s\n%s\n%s' % (PLATFORM, version, name, digest_hex.lower())).encode()


def _content(what):
    if 'content_b64' in what:
        return base64.b64decode(what['content_b64'])
    if 'text' in what:
        return what['text'].encode()
    if 'path' in what:
        with open(what['path'], 'rb') as f:
            return f.read()
    size = int(what.get('bytes', 1024))
    return bytes(i % 251 for i in range(size))


class Offers:
    def __init__(self, keys_dir):
        self.key = os.path.join(keys_dir, 'release.pem')
        self.reset()

    def reset(self):
        self.answer = {'version': OWN_VERSION, 'files': {}}
        self.files = {}

    def set(self, what):
        """what: {"version", "host", "files": {name: file description}} or {"raw": answer}.
        A file description gives the content ("text", "content_b64", "path" on this
        machine, or "bytes": a generated size) and may override any member of
        the offer ("url", "sha256", "size", "sig", "sig2"; null leaves the
        member out) or sign the version statement for another version or
        name ("sig2_version", "sig2_name")."""
        if 'raw' in what:
            self.answer, self.files = what['raw'], {}
            return self.answer
        version = what['version']
        host = what.get('host', 'zelk.test')
        files, served = {}, {}
        for name, f in what.get('files', {}).items():
            data = _content(f)
            digest = hashlib.sha256(data).hexdigest()
            path = '/vypusk/%s/%s' % (urllib.parse.quote(version), urllib.parse.quote(name))
            served[urllib.parse.unquote(path)] = data
            member = {
                'url': 'https://%s%s' % (host, path),
                'sha256': digest,
                'size': len(data),
                'sig': sign(self.key, bytes.fromhex(digest)),
                'sig2': sign(self.key, statement(f.get('sig2_version', version),
                                                 f.get('sig2_name', name), digest)),
            }
            for k in ('url', 'sha256', 'size', 'sig', 'sig2'):
                if k in f:
                    member[k] = f[k]
            member = {k: v for k, v in member.items() if v is not None}
            files[name] = member
        self.answer, self.files = {'version': version, 'files': files}, served
        return self.answer

    def file(self, path):
        return self.files.get(urllib.parse.unquote(path))
