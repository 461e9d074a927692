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


# The program's version block: the mark, the version, zero bytes to 32 in all.
VERSION_MARK = b'ZELK-VERSIYA:'
VERSION_BLOCK = 32


def with_version(data, version):
    """data with its version block rewritten to name version (the block is the
    mark followed by a digit; the bare mark elsewhere in the data is no block)."""
    at = data.find(VERSION_MARK)
    while at >= 0:
        after = at + len(VERSION_MARK)
        if after < len(data) and data[after:after + 1].isdigit():
            break
        at = data.find(VERSION_MARK, at + 1)
    if at < 0:
        raise ValueError('no version block in the program')
    v = version.encode()
    if len(VERSION_MARK) + len(v) >= VERSION_BLOCK:
        raise ValueError('version %r does not fit the block' % version)
    block = VERSION_MARK + v + b'\0' * (VERSION_BLOCK - len(VERSION_MARK) - len(v))
    return data[:at] + block + data[at + VERSION_BLOCK:]


def _content(what):
    if 'content_b64' in what:
        data = base64.b64decode(what['content_b64'])
    elif 'text' in what:
        data = what['text'].encode()
    elif 'path' in what:
        with open(what['path'], 'rb') as f:
            data = f.read()
    else:
        size = int(what.get('bytes', 1024))
        data = bytes(i % 251 for i in range(size))
    if 'versiya' in what:
        data = with_version(data, what['versiya'])
    # Bytes after the end of an executable: it still runs, and differs from its source.
    return data + what.get('append', '').encode()


class Redirect:
    """A 302 to location."""

    def __init__(self, location):
        self.location = location


class Endless:
    """A body without a length that never ends."""


# What `scripts/stand-in release VERSION TAMPER` offers, applied to zelk.exe
# (the second file the client downloads, so that the first one is already
# checked when the second is refused).
TAMPERS = ('none', 'digest', 'sig', 'sig2', 'sig2-other-file', 'host', 'scheme', 'redirect-foreign',
           'redirects-5', 'missing-file', 'path-in-name', 'older', 'endless', 'crash')


def release(version, tamper, exe, broken=None):
    """The offer description of a release of the program at exe: zelk.exe and
    zelk-tray.exe are copies of it whose own version is the offered one, and
    that name it in their last bytes. 'crash' offers the broken program at
    broken instead (properly signed: it ends at start)."""
    if tamper not in TAMPERS:
        raise ValueError('unknown tamper %r (one of %s)' % (tamper, ', '.join(TAMPERS)))
    if tamper == 'older':
        version = '7.3.9'
    if tamper == 'crash':
        if not broken:
            raise ValueError('a crashing release needs the broken program')
        exe = broken
    files = {name: {'path': exe, 'versiya': version, 'append': '\0ZELK-VYPUSK %s %s\0' % (version, name)}
             for name in ('zelk.exe', 'zelk-tray.exe')}
    z = files['zelk.exe']
    if tamper == 'digest':
        z['sha256'] = hashlib.sha256(b'another file').hexdigest()
    elif tamper == 'sig':
        z['sig_over'] = hashlib.sha256(b'another file').hexdigest()
    elif tamper == 'sig2':
        z['sig2'] = None
    elif tamper == 'sig2-other-file':
        z['sig2_name'] = 'zelk-tray.exe'
    elif tamper == 'host':
        z['host'] = '127.0.0.2'
    elif tamper == 'scheme':
        z['scheme'] = 'http'
    elif tamper == 'redirect-foreign':
        z['redirects'] = ['127.0.0.3']
    elif tamper == 'redirects-5':
        z['redirects'] = ['bill.zelk.test', 'admin.zelk.test', 'zelk.test', 'bill.zelk.test', 'admin.zelk.test']
    elif tamper == 'missing-file':
        del files['zelk-tray.exe']
    elif tamper == 'path-in-name':
        files['..\\zelk-sluzhba.exe'] = {'text': 'not ours'}
    elif tamper == 'endless':
        z['endless'] = True
    return {'version': version, 'files': files}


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
        machine, or "bytes": a generated size; "append" adds text) and may
        override any member of the offer ("url", "sha256", "size", "sig",
        "sig2"; null leaves the member out), sign the version statement for
        another version or name ("sig2_version", "sig2_name"), sign another
        digest ("sig_over"), serve the file from another "host" or "scheme",
        through "redirects" (the hosts of each hop, the file on the last), or
        as an "endless" body."""
        if 'raw' in what:
            self.answer, self.files = what['raw'], {}
            return self.answer
        version = what['version']
        host = what.get('host', 'zelk.test')
        files, served = {}, {}
        for name, f in what.get('files', {}).items():
            data = _content(f)
            digest = hashlib.sha256(data).hexdigest()
            tail = '%s/%s' % (urllib.parse.quote(version), urllib.parse.quote(name, safe=''))
            path = '/vypusk/' + tail
            served[urllib.parse.unquote(path)] = Endless() if f.get('endless') else data
            fhost = f.get('host', host)
            hops = f.get('redirects', [])
            if hops:
                # Hop k is served by the host before it and sends on to hops[k].
                for k, to in enumerate(hops):
                    nxt = '/vypusk/' + tail if k == len(hops) - 1 else '/perehod/%d/%s' % (k + 1, tail)
                    served[urllib.parse.unquote('/perehod/%d/%s' % (k, tail))] = Redirect('https://%s%s' % (to, nxt))
                path = '/perehod/0/' + tail
            member = {
                'url': '%s://%s%s' % (f.get('scheme', 'https'), fhost, path),
                'sha256': digest,
                'size': len(data),
                'sig': sign(self.key, bytes.fromhex(f.get('sig_over', digest))),
                'sig2': sign(self.key, statement(f.get('sig2_version', version),
                                                 f.get('sig2_name', name), digest)),
            }
            for k in ('url', 'sha256', 'size', 'sig', 'sig2'):
                # Only what the caller gave: None leaves the member out.
                if k in f:
                    member[k] = f[k]
            member = {k: v for k, v in member.items() if v is not None}
            files[name] = member
        self.answer, self.files = {'version': version, 'files': files}, served
        return self.answer

    def file(self, path):
        return self.files.get(urllib.parse.unquote(path))
