"""Requests through a real proxy."""

import base64
import json

import pytest
from mapserver.lighttpd import PASSWORD, USER
from responder import HEAD, Responder
from servers import PROXY_LOGIN
from transfer import transfer

LOGIN = [f"{name}={value}" for name, value in zip(("proxyuser", "proxypassword"), PROXY_LOGIN)]


@pytest.fixture
def proxy(servers):
    return servers.proxy


@pytest.fixture
def guarded(servers):
    return servers.guarded_proxy


def through(server, *arguments, environment=None):
    return transfer("proxy=127.0.0.1", f"proxyport={server.port}", "tobuf=1", "verbose=1", *arguments,
                    environment=environment)


def test_plain_requests_go_through_the_proxy(http, proxy):
    everything = {"NO_PROXY": "*", "no_proxy": "*"}
    outcome = through(proxy, f"url={http.url}/cgi-bin/echo", "request=get", environment=everything)
    assert "theproxy" in json.loads(outcome.response["buffer"])["environment"]["HTTP_VIA"]
    assert f"GET {http.url}/cgi-bin/echo" in proxy.log()


def test_tls_is_tunnelled(http, proxy):
    outcome = through(proxy, f"cainfo={http.ca}", "header=X-Mine: 1", f"url={http.tls_url}/cgi-bin/echo", "request=get")
    environment = json.loads(outcome.response["buffer"])["environment"]
    assert "HTTP_VIA" not in environment and environment["HTTP_X_MINE"] == "1"
    assert f"CONNECT localhost:{http.tls_port}" in proxy.log()
    assert "Established" not in outcome.response["header"] and outcome.response["text"] == "OK"
    connect = next(line for line in outcome.lines if "Header Out:  CONNECT" in line)
    assert "X-Mine" not in connect


@pytest.mark.parametrize("method, works", [(0, False), (1, True), (2, False), (3, True)])
def test_proxy_authentication_methods(http, guarded, method, works):
    for url in (f"{http.url}/cgi-bin/echo", f"{http.tls_url}/cgi-bin/echo"):
        outcome = through(guarded, *LOGIN, f"proxyauthent={method}", f"cainfo={http.ca}", f"url={url}", "request=get")
        if works:
            got = json.loads(outcome.response["buffer"])
            assert outcome.result == "ok" and "HTTP_PROXY_AUTHORIZATION" not in got["environment"]
        else:
            assert "407" in outcome.result and outcome.response["hasBuffer"] == "no"
        assert "Y2xlcms6czNjcmV0" not in outcome.trace and "s3cret" not in outcome.trace + outcome.result


def test_proxy_and_server_ask_for_their_own_credentials(http, guarded):
    outcome = through(guarded, *LOGIN, "proxyauthent=1", f"user={USER}", f"password={PASSWORD}", "sendmemory=posted",
                      f"url={http.url}/digest/cgi-bin/echo", "request=post")
    assert outcome.result == "ok"
    got = json.loads(outcome.response["buffer"])
    assert (got["body"], got["environment"]["REMOTE_USER"]) == ("posted", USER)


def test_digest_answers_a_proxys_challenge():
    challenge = (b"HTTP/1.1 407 No\r\nProxy-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n"
                 b"Content-Length: 2\r\n\r\nno")
    with Responder([HEAD, challenge, HEAD, b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes"]) as server:
        outcome = through(server, *LOGIN, "proxyauthent=2", "url=http://elsewhere.invalid/", "request=get")
    assert (outcome.result, outcome.response["buffer"]) == ("ok", "yes")
    first, second = server.requests[0].split("\r\n\r\n")[:2]
    assert "Authorization" not in first
    assert "Proxy-Authorization: Digest username=\"clerk\"" in second and "s3cret" not in second


@pytest.mark.parametrize("settings, sent", [
    (["proxyuser=me%20:", "proxypassword=50%25 é"], "me%20::50%25 é"), (["proxyuser=me"], "me:"), (["proxypassword=pw"], ":pw"),
    (["proxy=http://me%20:p%25w@127.0.0.1", "proxyuser=other"], "me :p%w")])
def test_credentials_arrive_as_they_were_typed(settings, sent):
    with Responder([HEAD, b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"]) as server:
        outcome = through(server, *settings, "proxyauthent=1", "url=http://elsewhere.invalid/", "request=get")
    assert outcome.result == "ok"
    assert "Proxy-Authorization: Basic " + base64.b64encode(sent.encode()).decode() + "\r\n" in server.requests[0]


@pytest.mark.parametrize("proxy", ["me:gehe im@host:bad", "foo://me:geheim@host", "'me:geheim@", "http://me:ge/heim@host",
                                   "me:" + "geheim" * 100 + "@host:bad"])
def test_messages_about_a_proxy_keep_its_password(proxy):
    outcome = transfer(f"proxy={proxy}", "verbose=1", "tobuf=1", "url=http://localhost:1/", "request=get")
    assert outcome.result.startswith("Error: Http Get Request Failed.")
    told = "".join(outcome.lines) + outcome.result + outcome.response["message"]
    assert "heim" not in told and "gehe" not in told, told


def test_proxy_that_is_not_there(http):
    outcome = transfer("proxy=127.0.0.1", "proxyport=1", "tobuf=1", f"url={http.url}/hello.txt", "request=get")
    assert outcome.status == 7 and "port 1 " in outcome.result


def test_tls_to_the_proxy_trusts_the_same_bundle(http):
    """The web server takes a proxy's requests for its own files."""
    for settings, status in ((["cainfo=" + str(http.ca)], 200), ([], 60)):
        outcome = transfer("proxy=https://localhost", f"proxyport={http.tls_port}", "tobuf=1", *settings,
                           f"url={http.url}/hello.txt", "request=get")
        assert outcome.status == status
