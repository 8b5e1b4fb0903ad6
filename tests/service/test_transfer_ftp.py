"""FTP requests against a real server, and what only a script can play."""

import pytest
from responder import HOLD, LINE, Responder
from transfer import transfer
from vsftpd import FTP_PASSWORD, FTP_USER

LOGIN = ["scheme=ftp", f"user={FTP_USER}", f"password={FTP_PASSWORD}"]


@pytest.fixture(params=["", "explicit", "implicit"])
def secured(request, servers):
    server = getattr(servers, "ftp_" * bool(request.param) + (request.param or "ftp"))
    server.kind = request.param
    server.settings = [*LOGIN, *{"": [], "explicit": ["active=0", f"cainfo={server.ca}", "explicit=1"],
                                 "implicit": ["active=0", f"cainfo={server.ca}", "scheme=FTPS"]}[request.param]]
    return server


@pytest.fixture
def plain(servers):
    (servers.ftp.root / "lines.txt").write_bytes(b"one\ntwo\n")
    (servers.ftp.root / "sub").mkdir(exist_ok=True)
    return servers.ftp


@pytest.fixture
def ftp(plain, tmp_path):
    """ftp(request, path, settings...): the outcome; files of the request are below tmp_path, the protocol in plain."""

    def run(request, path, *settings):
        plain.forget_log()
        return transfer(*LOGIN, f"ftpgetfile={tmp_path / 'got'}", f"ftpfile={tmp_path / 'answer'}",
                        f"url={plain.url}{path}", *settings, f"request={request}")

    return run


def test_get_and_put_over_every_kind_of_connection(secured, tmp_path):
    (tmp_path / "source").write_bytes(bytes(range(256)) * 5000)
    put = transfer(*secured.settings, f"ftpfile={tmp_path / 'answer'}", f"send={tmp_path / 'source'}",
                   f"url={secured.url}new/deeper/file.bin", "request=ftpput")
    assert (put.result, put.status) == ("ok", 226)
    assert (secured.root / "new/deeper/file.bin").read_bytes() == (tmp_path / "source").read_bytes()
    assert "Ftp: put: sending file data..." in put.lines
    assert "Ftp: put: sent (1280000), total to send (1280000)" in put.lines
    get = transfer(*secured.settings, f"ftpgetfile={tmp_path / 'got'}", f"url={secured.url}new/deeper/file.bin",
                   "request=ftpget")
    assert (get.result, get.response["ftpResponse"]) == ("ok", "226 Transfer complete.\r\n")
    assert (tmp_path / "got").read_bytes() == (tmp_path / "source").read_bytes()
    assert "Ftp: get: received (1280000), total expected (1280000)" in get.lines
    assert ("AUTH" in secured.commands()) == (secured.kind == "explicit")
    assert ("PROT" in secured.commands()) == bool(secured.kind)
    assert f'anon password "{FTP_PASSWORD}"' in secured.log()


def test_untrusted_server_gets_no_login(secured, tmp_path):
    secured.forget_log()
    settings = [setting for setting in secured.settings if not setting.startswith("cainfo")]
    if not secured.kind:
        settings.append("explicit=1")  # which it does not know
    outcome = transfer(*settings, f"ftpgetfile={tmp_path / 'got'}",
                       f"url={secured.url}file", "request=ftpget")
    assert outcome.status in (60, 64) and "Error: Ftp Get Request Failed. Error = " in outcome.result
    assert "USER" not in secured.commands() and not (tmp_path / "got").exists()


def test_get_into_memory_and_put_from_memory(plain, ftp):
    outcome = ftp("ftpget", "lines.txt", "tobuf=1")
    assert (outcome.result, outcome.response["buffer"]) == ("ok", "one\ntwo\n")
    outcome = ftp("ftpput", "memory.txt", "sendmemory=from memory")
    assert (outcome.result, (plain.root / "memory.txt").read_text()) == ("ok", "from memory")


@pytest.mark.parametrize("active, command", [(1, "PORT"), (0, "PASV")])
def test_connection_mode(plain, ftp, tmp_path, active, command):
    assert ftp("ftpget", "lines.txt", f"active={active}").result == "ok"
    assert {"PORT", "PASV", "EPRT", "EPSV"} & set(plain.commands()) == {command}
    assert (tmp_path / "got").read_bytes() == b"one\ntwo\n"


@pytest.mark.parametrize("ascii_mode, command", [(0, "TYPE I"), (1, "TYPE A")])
def test_transfer_type(plain, ftp, tmp_path, ascii_mode, command):
    assert ftp("ftpget", "lines.txt", f"ascii={ascii_mode}").result == "ok"
    assert f'"{command}"' in plain.log()
    assert (tmp_path / "got").read_bytes().replace(b"\r\n", b"\n") == b"one\ntwo\n"


@pytest.mark.parametrize("names_only", [0, 1])
def test_directory_listing(plain, ftp, tmp_path, names_only):
    outcome = ftp("ftpdir", "", f"dirlist={names_only}")
    listing = (tmp_path / "answer").read_text().splitlines()
    assert outcome.result == "ok" and "Ftp: dir: receiving directory data..." in outcome.lines
    assert ("sub" in listing) == bool(names_only)
    assert any(line.startswith("drwx") and line.endswith(" sub") for line in listing) != bool(names_only)
    assert ("NLST" if names_only else "LIST") in plain.commands()
    assert "sub" in ftp("ftpdir", "", f"dirlist={names_only}", "tobuf=1").response["buffer"]


def test_commands_are_the_header_lines(plain, ftp):
    outcome = ftp("ftpcmd", "", "header=MKD made", "header=", "header=RMD sub")
    assert outcome.result == "ok" and "Ftp: cmd: processing..." in outcome.lines
    assert (plain.root / "made").is_dir() and not (plain.root / "sub").exists()
    outcome = ftp("ftpcmd", "", "header=MKD sub", "header=RMD missing", "header=RMD made")
    assert outcome.result == "ok", "a refused command is not reported"
    assert (plain.root / "made").exists() and (plain.root / "sub").is_dir()
    assert outcome.response["ftpResponse"].startswith("550 ") and outcome.status == 21
    assert not {"RETR", "LIST"} & set(plain.commands())


def test_failures_name_the_servers_reply(plain, ftp, tmp_path):
    for request, name in (("ftpget", "Get"), ("ftpput", "Put"), ("ftpdir", "Dir")):
        outcome = ftp(request, "missing/", "password=wrong", "sendmemory=x")
        assert outcome.result == (f"Error: Ftp {name} Request Failed. Error = Access denied: 530, Curl Error Code = 67. "
                                  "Last Ftp Response = 530 Login incorrect.\r\n.")
        assert outcome.lines[-1] == outcome.result[:-1] and outcome.status == 67
    outcome = ftp("ftpget", "missing")
    assert outcome.status == 78 and "Last Ftp Response = 550 " in outcome.result
    assert not list(tmp_path.iterdir())


def test_cancel_and_throw_leave_no_partial_file(plain, ftp, tmp_path):
    (plain.root / "big").write_bytes(bytes(5_000_000))
    for action, result in (("cancel", "Cancel request detected...Operation canceled.."), ("throw", "ScriptError")):
        outcome = ftp("ftpget", "big", f"on=total expected (5000000):{action}")
        assert outcome.result == result
        assert not list(tmp_path.iterdir())
    assert ftp("ftpcmd", "", "header=MKD never", "on=cmd:cancel").result.startswith("Cancel request")


def test_server_that_refuses_tls_ends_the_request(tmp_path):
    with Responder([b"220 hello\r\n", LINE, b"500 AUTH not understood\r\n", HOLD]) as server:
        outcome = transfer(*LOGIN, "explicit=1", f"ftpgetfile={tmp_path / 'got'}",
                           f"url=ftp://127.0.0.1:{server.port}/file", "request=ftpget")
    assert "ftp: Aborting because ssl is not supported by ftp server." in outcome.lines
    assert outcome.status == 23 and "Last Ftp Response = 500 AUTH not understood" in outcome.result
    assert "PASS" not in server.requests[0] and "USER" not in server.requests[0]
    assert server.requests[0].startswith("AUTH")


def test_credentials_never_show(plain, ftp):
    outcome = ftp("ftpget", "lines.txt", "verbose=1", "password=geheim")
    assert "Verbose: Header Out:  PASS ***" in outcome.lines
    assert "geheim" not in "".join(outcome.lines) + outcome.result
    quiet = ftp("ftpget", "lines.txt", f"url=ftp://{FTP_USER}:geheim@localhost:{plain.port}/x", "verbose=1")
    assert "geheim" not in "".join(quiet.lines) + quiet.result
