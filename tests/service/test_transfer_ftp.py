"""FTP requests against a real server, and what only a script can play."""

import pytest
from responder import HOLD, LINE, Responder
from transfer import transfer
from vsftpd import FTP_PASSWORD, FTP_USER

LOGIN = [f"user={FTP_USER}", f"password={FTP_PASSWORD}"]


@pytest.fixture
def plain(servers):
    (servers.ftp.root / "lines.txt").write_bytes(b"one\ntwo\n")
    (servers.ftp.root / "sub").mkdir(exist_ok=True)
    servers.ftp.forget_log()
    return servers.ftp


@pytest.fixture
def ftp(plain, tmp_path):
    """ftp(request, path, settings...): the outcome; files of the request are below tmp_path."""

    def run(request, path, *settings, server=plain):
        return transfer("scheme=ftp", *LOGIN, f"ftpgetfile={tmp_path / 'got'}", f"ftpfile={tmp_path / 'answer'}",
                        f"url={server.url}{path}", *settings, f"request={request}")

    return run


@pytest.mark.parametrize("kind, scheme", [("ftp", "ftp"), ("ftp_explicit", "ftp"), ("ftp_implicit", "FTPS")])
def test_get_and_put_over_every_kind_of_connection(ftp, servers, tmp_path, kind, scheme):
    """A server that is not trusted gets no login."""
    server, content = getattr(servers, kind), bytes(range(256)) * 5000
    server.forget_log()
    secured = [f"scheme={scheme}", "active=0", f"explicit={int(kind == 'ftp_explicit')}"]
    for wanted in [["explicit=1"], ["scheme=FTPS"]] if kind == "ftp" else [[]]:  # also of a server without TLS
        refused = ftp("ftpget", "file", *secured, *wanted, server=server)
        assert refused.status in ("60", "64") and "Error: Ftp Get Request Failed. Error = " in refused.result
    assert "USER" not in server.commands() and not list(tmp_path.iterdir())
    server.forget_log()
    (tmp_path / "source").write_bytes(content)
    put = ftp("ftpput", "new/deeper/f", *secured, f"cainfo={server.ca}", f"send={tmp_path / 'source'}", server=server)
    assert (put.result, put.status) == ("ok", "226") and (server.root / "new/deeper/f").read_bytes() == content
    assert {"Ftp: put: sending file data...", "Ftp: put: sent (1280000), total to send (1280000)"} < set(put.lines)
    get = ftp("ftpget", "new/deeper/f", *secured, f"cainfo={server.ca}", server=server)
    assert (get.result, get.reply) == ("ok", "226 Transfer complete.\r\n") and (tmp_path / "got").read_bytes() == content
    assert "Ftp: get: received (1280000), total expected (1280000)" in get.lines
    assert ("AUTH" in server.commands()) == (kind == "ftp_explicit") and ("PROT" in server.commands()) == (kind != "ftp")
    assert f'anon password "{FTP_PASSWORD}"' in server.log()


def test_get_into_memory_and_put_from_memory(plain, ftp):
    assert ftp("ftpget", "lines.txt", "tobuf=1").buffer == "one\ntwo\n"
    assert ftp("ftpput", "m", "sendmemory=from memory").result == "ok" and (plain.root / "m").read_text() == "from memory"


@pytest.mark.parametrize("setting, command, others", [
    ("active=1", '"PORT ', ["PASV", "EPRT", "EPSV"]), ("active=0", '"PASV"', ["PORT", "EPRT", "EPSV"]),
    ("ascii=0", '"TYPE I"', ["TYPE A"]), ("ascii=1", '"TYPE A"', ["TYPE I"])])
def test_modes(plain, ftp, tmp_path, setting, command, others):
    assert ftp("ftpget", "lines.txt", setting).result == "ok"
    assert command in plain.log() and not [other for other in others if f'"{other}' in plain.log()]
    assert (tmp_path / "got").read_bytes().replace(b"\r\n", b"\n") == b"one\ntwo\n"


@pytest.mark.parametrize("names_only, command", [(0, "LIST"), (1, "NLST")])
def test_directory_listing(plain, ftp, tmp_path, names_only, command):
    got = ftp("ftpdir", "", f"dirlist={names_only}", "request=ftpdir", "tobuf=1")
    assert got.result == "ok" and "Ftp: dir: receiving directory data..." in got.lines and command in plain.commands()
    for listing in (tmp_path / "answer").read_text(), got.buffer:
        assert [line for line in listing.splitlines() if line.endswith("sub")][0].startswith("sub" if names_only else "drwx")


def test_commands_are_the_header_lines(plain, ftp):
    """A refused command is not reported."""
    got = ftp("ftpcmd", "", "header=MKD made", "header=", "header=RMD sub")
    assert got.result == "ok" and "Ftp: cmd: processing..." in got.lines
    assert (plain.root / "made").is_dir() and not (plain.root / "sub").exists()
    got = ftp("ftpcmd", "", "header=MKD sub", "header=RMD missing", "header=RMD made")
    assert (got.result, got.status) == ("ok", "21") and got.reply.startswith("550 ")
    assert (plain.root / "made").exists() and not {"RETR", "LIST"} & set(plain.commands())
    got = ftp("ftpcmd", "", "header=PWD\r\nDELE x")
    assert got.result == "Error: The FTP command 1 must not contain a line break.."


def test_failures_name_the_servers_reply(ftp, tmp_path):
    for request in ("get", "put", "dir"):
        got = ftp("ftp" + request, "missing/", "password=wrong", "sendmemory=x")
        assert got.result == (f"Error: Ftp {request.title()} Request Failed. Error = Access denied: 530, Curl Error Code = 67. "
                              "Last Ftp Response = 530 Login incorrect.\r\n.")
        assert got.lines[-1] == got.result[:-1] and got.status == "67"
    got = ftp("ftpget", "missing")
    assert got.status == "78" and "Last Ftp Response = 550 " in got.result and not list(tmp_path.iterdir())


def test_cancel_and_throw_leave_no_partial_file(plain, ftp, tmp_path):
    (plain.root / "big").write_bytes(bytes(5_000_000))
    for action, result in (("cancel", "Cancel request detected...Operation canceled.."), ("throw", "ScriptError")):
        assert ftp("ftpget", "big", f"on=total expected (5000000):{action}").result == result
    assert ftp("ftpcmd", "", "header=MKD never", "on=cmd:cancel").result.startswith("Cancel request")
    assert not list(tmp_path.iterdir())


def test_server_that_refuses_tls_ends_the_request(ftp):
    with Responder([b"220 hello\r\n", LINE, b"500 AUTH not understood\r\n", HOLD]) as server:
        got = ftp("ftpget", "file", "explicit=1", f"url=ftp://127.0.0.1:{server.port}/file")
    assert "ftp: Aborting because ssl is not supported by ftp server." in got.lines
    assert got.status == "23" and "Last Ftp Response = 500 AUTH not understood" in got.result
    assert server.requests[0].startswith("AUTH") and "PASS" not in server.requests[0] and "USER" not in server.requests[0]


def test_credentials_never_show(plain, ftp):
    got = ftp("ftpget", "lines.txt", "verbose=1", "password=geheim")
    assert "Verbose: Header Out:  PASS ***" in got.lines and "geheim" not in got.told
    assert "geheim" not in ftp("ftpget", "", f"url=ftp://{FTP_USER}:geheim@localhost:{plain.port}/x", "verbose=1").told
