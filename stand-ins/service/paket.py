"""WireGuard's installer as the two download sources serve it: the product's
site ("/wireguard.msi") and WireGuard's download site
("/windows-client/wireguard-amd64-1.1.msi"), both on the first named base.
By default both serve the stand-in package whose digest the dev build
accepts; each source can be told to answer otherwise."""
import base64
import os
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT = os.path.join(HERE, '..', 'msiexec', 'wireguard.msi')
PATHS = {'/wireguard.msi': 'site', '/windows-client/wireguard-amd64-1.1.msi': 'official'}


class Pakety:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.how = {'site': {}, 'official': {}}

    def set(self, what):
        """what: {"site" | "official": {"status": N, "content_b64" | "text": body,
        "drop": true (connection closed without an answer)}}; a source left
        out keeps its setting, {} puts it back to the default package."""
        for k, v in what.items():
            if k not in self.how or not isinstance(v, dict):
                raise ValueError('источник: site или official, значение — объект')
        with self.lock:
            self.how.update({k: dict(v) for k, v in what.items()})
            return dict(self.how)

    def answer(self, path):
        """None for another path; else (drop, status, body)."""
        source = PATHS.get(path)
        if source is None:
            return None
        with self.lock:
            how = dict(self.how[source])
        if how.get('drop'):
            return True, 0, b''
        if 'content_b64' in how:
            body = base64.b64decode(how['content_b64'])
        elif 'text' in how:
            body = how['text'].encode()
        else:
            with open(DEFAULT, 'rb') as f:
                body = f.read()
        return False, int(how.get('status', 200)), body
