"""Requests through a real proxy."""

import base64
import json

import pytest
from mapserver.lighttpd import PASSWORD, USER
from responder import HEAD, Body, Responder
from servers import PROXY_LOGIN
from transfer import transfer

LOGIN = [f"{name}={value}" for name, value in zip(("proxyuser", "proxypassword"), PROXY_LOGIN)]


def through(server, *arguments, request="get", environment=None):
    return transfer("proxy=127.0.0.1", f"proxyport={server.port}", "tobuf=1", "verbose=1", *arguments, f"request={request}",
                    environment=environment)


def test_plain_requests_go_through_the_proxy(http, servers):
    got = through(servers.proxy, f"url={http.url}/cgi-bin/echo", environment={"NO_PROXY": "*", "no_proxy": "*"})
    assert "theproxy" in json.loads(got.buffer)["environment"]["HTTP_VIA"]
    assert f"GET {http.url}/cgi-bin/echo" in servers.proxy.log()


def test_tls_is_tunnelled(http, servers):
    got = through(servers.proxy, f"cainfo={http.ca}", "header=X-Mine: 1", f"url={http.tls_url}/cgi-bin/echo")
    environment = json.loads(got.buffer)["environment"]
    assert "HTTP_VIA" not in environment and environment["HTTP_X_MINE"] == "1"
    assert f"CONNECT localhost:{http.tls_port}" in servers.proxy.log()
    assert "Established" not in got.header and got.text == "OK"
    assert "X-Mine" not in next(line for line in got.lines if "Header Out:  CONNECT" in line)


@pytest.mark.parametrize("method, works", [(0, False), (1, True), (2, False), (3, True)])
def test_proxy_authentication_methods(http, servers, method, works):
    for url in (f"{http.url}/cgi-bin/echo", f"{http.tls_url}/cgi-bin/echo"):
        got = through(servers.guarded_proxy, *LOGIN, f"proxyauthent={method}", f"cainfo={http.ca}", f"url={url}")
        assert ("PROXY_AUTHORIZATION" not in got.buffer) if works else ("407" in got.result and got.buffer == "none")
        assert (got.result == "ok") == works and "Y2xlcms6czNjcmV0" not in got.told and "s3cret" not in got.told


def test_proxy_and_server_ask_for_their_own_credentials(http, servers):
    got = through(servers.guarded_proxy, *LOGIN, "proxyauthent=1", f"user={USER}", f"password={PASSWORD}", "sendmemory=posted",
                  f"url={http.url}/digest/cgi-bin/echo", request="post")
    echo = json.loads(got.buffer)
    assert (echo["body"], echo["environment"]["REMOTE_USER"]) == ("posted", USER)


def test_digest_answers_a_proxys_challenge():
    challenge = (b"HTTP/1.1 407 No\r\nProxy-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n"
                 b"Content-Length: 2\r\n\r\nno")
    with Responder([HEAD, challenge, HEAD, b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes"]) as server:
        got = through(server, *LOGIN, "proxyauthent=2", "url=http://elsewhere.invalid/")
    first, second = server.requests[0].split("\r\n\r\n")[:2]
    assert got.buffer == "yes" and "Authorization" not in first
    assert "Proxy-Authorization: Digest username=\"clerk\"" in second and "s3cret" not in second


@pytest.mark.parametrize("settings, to_proxy, to_server", [
    (["user=me%20:", "password=50%25 é"], "me%20::50%25 é", "me%20::50%25 é"), (["user=me"], "me:", "me:"),
    (["password=pw"], ":pw", ":pw"), (["=http://me%20:p@%25w@127.0.0.1", "user=other"], "me :p@%w", "other:")])
def test_credentials_arrive_as_they_were_typed(settings, to_proxy, to_server):
    """The same are set for the proxy and for the server."""
    with Responder([HEAD, b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"]) as server:
        through(server, *("proxy" + setting for setting in settings), *(setting for setting in settings if setting[0] != "="),
                "authent=1", "proxyauthent=1", "url=http://elsewhere.invalid/")
    for name, login in (("Proxy-Authorization", to_proxy), ("Authorization", to_server)):
        assert f"\r\n{name}: Basic {base64.b64encode(login.encode()).decode()}\r\n" in server.requests[0]


def test_no_method_means_no_login_also_to_a_socks_proxy():
    with Responder([Body(4), b"\x05\x02", Body(3)]) as server:
        through(server, *LOGIN, "proxy=socks5://127.0.0.1", "proxyauthent=0", "url=http://elsewhere.invalid/")
    assert server.requests[0].endswith("\x01\0\0")


@pytest.mark.parametrize("proxy", ["me:gehe im@host:bad", "foo://me:geheim@host", "'me:geheim@", "http://me:ge/heim@host",
                                   "me:" + "geheim" * 100 + "@host:bad"])
def test_messages_about_a_proxy_keep_its_password(proxy):
    got = transfer(f"proxy={proxy}", "verbose=1", "tobuf=1", "url=http://localhost:1/", "request=get")
    assert got.result.startswith("Error: Http Get Request Failed.") and "heim" not in got.told and "gehe" not in got.told


def test_tls_to_the_proxy_trusts_the_same_bundle(http):
    """The web server takes a proxy's requests for its own files."""
    for settings, status in ((["cainfo=" + str(http.ca)], "200"), ([], "60")):
        got = transfer("proxy=https://localhost", f"proxyport={http.tls_port}", "tobuf=1", *settings,
                       f"url={http.url}/hello.txt", "request=get")
        assert got.status == status
