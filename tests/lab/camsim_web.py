"""Camera web server of the camera simulator: the CGI status pages.

A camera with "web" set serves, on its own address and "web_port" (80), the
page of its family with HTTP Basic authorization against its user and
password:
  ptz    /storks/?cmd=get_sys_stat            key=value; text
  webui  /webui?GetString=...  and  /webui?Authenticate=<password>&
  cgi    /cgi-bin?GetString=...               key="value" lines
Other pages answer 404, a wrong or missing authorization 401. Every request
is recorded as an "http" event; the authorization is recorded only as its
SHA-256 and the Authenticate value is masked, so the record holds no secret.
Connections are kept alive (HTTP/1.1); "conn" numbers them per camera.
A camera with "web_flood" answers every page with a 1 GiB body instead:
"endless" without a length, "announced" with its Content-Length.
"""

import base64
import hashlib
import http.server
import itertools
import socketserver
import threading
import time
import urllib.parse

CAMERA_DEFAULTS = {"web": None, "web_port": 80, "web_flood": None}
ENUMS = {"web": (None, "ptz", "webui", "cgi"), "web_flood": (None, "endless", "announced")}
# A flooding page: at most this much, for at most this long.
FLOOD_BYTES = 1 << 30
FLOOD_SECONDS = 60

PTZ_PAGE = "/storks/?cmd=get_sys_stat"
WEBUI_PAGE = "/webui?GetString=sys_cam_name,3,1&sys_serial,3,1&sys_fw_version,3,1&net_mac,3,1&"
CGI_PAGE = "/cgi-bin?GetString=sys_name&real_ipv4&net_mac&sys_fw_version&ndi_camera_id&"
AUTH_PREFIX = "/webui?Authenticate="


def expected_authorization(cam):
    pair = "%s:%s" % (cam.cfg["user"], cam.cfg["password"])
    return "Basic " + base64.b64encode(pair.encode("utf-8")).decode("ascii")


def page(cam, path):
    """(status, content type, body, extra record fields) for one GET."""
    family = cam.cfg["web"]
    mac, model, fw = cam.mac_str, cam.cfg["model"], cam.cfg["firmware"]
    if family == "ptz" and path == PTZ_PAGE:
        body = "osd_disp=1;model_name=%s;ipaddr=%s;mac=%s\n;fw_ver=%s;\n" % (model, cam.ip, mac, fw)
        return 200, "text/plain", body, {}
    if family == "webui" and path == WEBUI_PAGE:
        body = ("<html><head><title>%s</title></head><body>sys_cam_name=\"%s\"&sys_serial=\"%s\""
                "&sys_fw_version=\"%s\"&net_mac=\"%s\"&</body></html>") % (model, cam.name, cam.cfg["serial"], fw,
                                                                          mac)
        return 200, "text/html", body, {}
    if family == "webui" and path.startswith(AUTH_PREFIX) and path.endswith("&"):
        given = urllib.parse.unquote(path[len(AUTH_PREFIX):-1])
        ok = given == cam.cfg["password"]
        body = ">>> Pass Authentication" if ok else ">>> Fail Authentication"
        return 200, "text/html", body, {"authenticate": "ok" if ok else "wrong"}
    if family == "cgi" and path == CGI_PAGE:
        body = ('sys_name="%s"\nreal_ipv4="%s"\nnet_mac="%s"\nsys_fw_version="%s"\nndi_camera_id="%s"\n'
                % (model, cam.ip, mac, fw, cam.name))
        return 200, "text/plain", body, {}
    return 404, "text/html", "<html><title>404</title>Not Found</html>", {}


def masked(path):
    return AUTH_PREFIX + "***&" if path.startswith(AUTH_PREFIX) else path


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.conn_id = next(self.server.conn_ids)

    def log_message(self, *_args):
        pass

    def do_GET(self):
        cam, sim = self.server.cam, self.server.sim
        given = self.headers.get("Authorization")
        if given is None:
            auth = "missing"
        elif given == expected_authorization(cam):
            auth = "ok"
        else:
            auth = "wrong"
        extra = {}
        if cam.cfg["web_flood"]:
            self.flood(cam, sim)
            return
        if auth != "ok":
            status, ctype, body = 401, "text/html", "<html><title>401</title>Unauthorized</html>"
        else:
            status, ctype, body, extra = page(cam, self.path)
        raw = body.encode("utf-8")
        self.send_response(status)
        if status == 401:
            self.send_header("WWW-Authenticate", 'Basic realm="camera"')
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(raw)))
        self.end_headers()
        self.wfile.write(raw)
        sim.record("http", camera=cam.mac_str, dst="%s:%d" % self.server.server_address,
                   src="%s:%d" % self.client_address, conn=self.conn_id, method="GET",
                   path=masked(self.path), auth=auth,
                   auth_sha256=hashlib.sha256(given.encode("latin-1")).hexdigest() if given else None,
                   status=status, **extra)


    def flood(self, cam, sim):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if cam.cfg["web_flood"] == "announced":
            self.send_header("Content-Length", str(FLOOD_BYTES))
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"osd_disp=1;" + b"x" * 65525
        self.connection.settimeout(5)
        sent, deadline = 0, time.monotonic() + FLOOD_SECONDS
        try:
            while sent < FLOOD_BYTES and time.monotonic() < deadline:
                self.wfile.write(chunk)
                sent += len(chunk)
        except OSError:
            pass    # the reader gave up: what the test wants
        sim.record("http", camera=cam.mac_str, dst="%s:%d" % self.server.server_address,
                   src="%s:%d" % self.client_address, conn=self.conn_id, method="GET",
                   path=masked(self.path), status=200, flooded=sent)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        # HTTPServer's own bind looks the host name up (DNS): not in the lab.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def start(sim):
    for cam in sim.cams:
        if not cam.cfg["web"]:
            continue
        server = Server((cam.ip, cam.cfg["web_port"]), Handler)
        server.cam, server.sim = cam, sim
        server.conn_ids = itertools.count(1)
        threading.Thread(target=server.serve_forever, daemon=True, name="web-" + cam.ip).start()
