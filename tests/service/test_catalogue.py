"""The catalogue page in a real browser, of a real server and of one that means harm."""

import html
import os
import re
import signal
import subprocess
import time
import urllib.parse

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import PATIENCE, SOURCE
from responder import HOLD, Responder, answer

WRITE = """local result = require("zel.catalogue").write{url = arg[1], to = arg[2], jobs = %d, pictures = %d,
  properties = {version = %r, retries = 0}}
print(result.layers, result.pictures, result.stopped)"""
SWITCHES = ("headless", "no-sandbox", "disable-gpu", "disable-quic", "no-first-run", "disable-background-networking",
            "disable-component-update", "disable-sync", "disable-dev-shm-usage")
REFUSAL = ("<ServiceExceptionReport><ServiceException>Out of &lt;b>ink&lt;/b> %s\x9b31m</ServiceException>"
           "</ServiceExceptionReport>")
FORBIDDEN = answer("", status="401 No", more="WWW-Authenticate: Basic realm=maps\r\n")
DOCUMENTS = SOURCE / "tests/service/documents"


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for switch in (*SWITCHES, f"user-data-dir={tmp_path_factory.mktemp('browser')}"):
        options.add_argument("--" + switch)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(PATIENCE)
    driver.set_page_load_timeout(PATIENCE)
    yield driver
    driver.quit()


# A picture of one pixel; servers put names behind it.
GIF = b"GIF89a\1\0\1\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\1\0\1\0\0\2\2D\1\0;"


class Maps(Responder):
    """A map server; `layers` is the XML inside its outermost layer. `queries` are the parameters of its GetMaps, `most`
    is how many it had at once. A layer "refused STATUS" gets an exception, those named "slow ..." wait for the end."""

    def __init__(self, layers, title="Maps"):
        super().__init__(self.play)
        self.queries, self.now, self.most, self.url = [], 0, 0, self.url + "wms"
        self.document = f"""<?xml version="1.0" encoding="UTF-8"?>
            <WMT_MS_Capabilities version="1.1.1" xmlns:xlink="http://www.w3.org/1999/xlink"><Service><Name>WMS</Name>
            <Title>{text(title)}</Title><OnlineResource xlink:href="javascript:window.owned=1"/></Service>
            <Capability><Request><GetMap><Format>image/svg+xml</Format><Format>image/png</Format></GetMap></Request>
            <Layer><Title>Outermost</Title><SRS>EPSG:4326</SRS>{layers.replace("SELF", self.url)}</Layer>
            </Capability></WMT_MS_Capabilities>"""

    def play(self, head):
        url = urllib.parse.urlsplit(head.split()[1])
        query = {name.upper(): value for name, value in urllib.parse.parse_qsl(url.query, keep_blank_values=True)}
        if url.path == "/locked" and "Authorization: Basic bWU6cEBzcw==\r" not in head:
            return [FORBIDDEN]
        if query.get("REQUEST") == "GetMap":
            return self.draw(query)
        if url.path.endswith("/page"):
            return [answer("<html><script>window.owned=1</script></html>")]
        if query.get("REQUEST") == "GetCapabilities":
            return [answer(self.document)]
        kind = url.path.rpartition("/")[2]
        return [answer(PICTURES.get(kind, GIF + kind.encode()) + bytes(8_000_000 if kind == "huge" else 0), "image/png")]

    def draw(self, query):
        self.queries.append(query)
        self.now += 1
        self.most = max(self.most, self.now)
        kind, _, status = query["LAYERS"].partition(" ")
        drawn = answer(REFUSAL, status=status) if kind == "refused" else answer(GIF + kind.encode(), "image/gif")
        return [HOLD] if kind == "slow" else [self.end_drawing, drawn]

    def end_drawing(self):
        self.now -= 1


def text(value):
    return f"<![CDATA[{value}]]>"


def latlon(west, south, east, north):
    return f'<LatLonBoundingBox minx="{west}" miny="{south}" maxx="{east}" maxy="{north}"/>'


def layer(name, inside=latlon(-180, -90, 180, 90), title=None):
    return f"<Layer>{f'<Name>{text(name)}</Name>' if name else ''}<Title>{text(title or name)}</Title>{inside}</Layer>"


@pytest.fixture
def write(zel, browser, tmp_path):
    """write(url, ...): writes a page and, if it is to be `opened`, opens it. Returns how that ended."""
    def run(url, page="page.html", jobs=2, pictures=99999, version="1.1.1", opened=True, **options):
        done = zel(WRITE % (jobs, pictures, version), url, page, **options)
        if opened:
            browser.get((tmp_path / page).as_uri())
        return done
    return run


def texts(browser, selector, visible=False):
    return browser.execute_script("""return [...document.querySelectorAll(arguments[0])]
        .filter(e => !arguments[1] || e.checkVisibility()).map(e => e.textContent)""", selector, visible)


def shown(browser, selector):
    return texts(browser, selector, True)


def search(browser, words):
    browser.find_element(By.TAG_NAME, "body").send_keys("/")
    browser.switch_to.active_element.send_keys(words)
    browser.execute_async_script("setTimeout(arguments[0], 200)")  # the page itself waits for less
    return browser.find_element(By.ID, "found").text


def test_page_of_a_real_server(write, ogc, browser, tmp_path):
    run = write(ogc.service.replace("://", "://me:s3cret@") + "&token=s3cret", version="1.3.0")
    count = int(run.out.split()[0])
    assert run.out == f"{count}\t{count}\tfalse\n" and "s3cret" not in (tmp_path / "page.html").read_text() + run.err
    widths = dict(browser.execute_script("""return Promise.all([...document.querySelectorAll('.layer img')].map(
        i => (i.loading = 'eager', i.decode().then(() => [i.alt, i.naturalWidth]))))"""))
    assert browser.title == "Die Erde – la Terre – Земля"
    assert widths["Map of Earth from space"] == 720 and widths["Legend of Grey edges"] > 0

    assert len(shown(browser, "h3")) < count and search(browser, "e TIMES") == f"1 of {count} layers"
    assert browser.execute_script(
        "return performance.getEntriesByType('resource').filter(e => !e.name.startsWith('data:'))") == []
    assert browser.get_log("browser") == []


# What stands shorter in maps.xml.
SHORT = (("<Box>(.*),(.*),(.*),(.*)</Box>", r"""<EX_GeographicBoundingBox><westBoundLongitude>\1</westBoundLongitude>
  <southBoundLatitude>\2</southBoundLatitude><eastBoundLongitude>\3</eastBoundLongitude>
  <northBoundLatitude>\4</northBoundLatitude></EX_GeographicBoundingBox>"""),
         ("<Legend>(.*?)</Legend>", r'<LegendURL><OnlineResource xlink:href="SELF/\1"/></LegendURL>'),
         ("MANY", "".join(f"<Keyword>{i}</Keyword>" for i in range(101))))


@pytest.fixture
def maps(write):
    """Writes the page of maps.xml. Returns its server and how that ended."""
    with Maps("") as server:
        document = (DOCUMENTS / "maps.xml").read_text()
        for short, long in SHORT:
            document = re.sub(short, long, document)
        server.document = document.replace("SELF", server.url)
        yield server, write(server.url + "?Service=y&q=1&request=x&Mytoken=z&VERSION=9", version="1.3.0", opened=False)


def test_all_that_is_written(maps, tmp_path):
    """The whole page, what was asked for it, and what was printed."""
    server, run = maps
    page = re.sub('(?s)<(style|script) .*?</.*?>|nonce-[0-9a-f]{32}', "", (tmp_path / "page.html").read_text())
    told = "\n".join([page, *sorted(re.findall("GET (.*) HTTP", "".join(server.requests))), run.out, run.err.splitlines()[-1], ""])
    told = told.replace(server.url.removesuffix("/wms"), "URL").replace(time.strftime("%Y-%m-%d"), "DATE")
    assert told == (DOCUMENTS / "maps.html").read_text()


# What is to be seen of a page, once all that was begun has ended.
STATE = """const done = arguments[0], of = (selector, what) => [...document.querySelectorAll(selector)].map(what).join(' ');
const view = document.querySelector('dialog'), image = view.querySelector('img'), on = document.activeElement;
image.decode().catch(() => 0).then(() => setTimeout(() => requestAnimationFrame(() => setTimeout(() => done({
  cards: of('.layer', card => card.id), visible: of('.layer', card => card.checkVisibility() ? card.id : '-'),
  open: of('.group > details[open]', fold => fold.parentElement.id), details: of('.more[open]', more => more.closest('.layer').id),
  tree: document.querySelector('#layers').checkVisibility(), nothing: document.querySelector('.nothing').checkVisibility(),
  body: document.body.className, found: document.querySelector('output').textContent,
  search: document.querySelector('#search').value, focus: on.id || (on.closest('.layer') || on).id || on.className || on.tagName,
  view: view.open && [view.textContent, image.alt, image.src.slice(-12), image.style.maxWidth].join(' | '),
  title: document.title, look: document.documentElement.dataset.look, scrolled: scrollY > 0,
}), 50))))"""


def test_all_that_is_done(maps, browser, tmp_path):
    """Scripts and keys, those after "> ", and what they change on the page."""
    browser.set_window_size(1200, 900)
    browser.get((tmp_path / "page.html").as_uri())
    recorded, told, before = (DOCUMENTS / "maps.steps").read_text(), [], {}
    for line in re.findall("(?m)^> .*", recorded):
        if line.startswith("> press "):
            browser.switch_to.active_element.send_keys(*(getattr(Keys, key, key) for key in line.split()[2:]))
        else:
            browser.execute_script("const find = id => document.getElementById(id);" + line[2:])
        after = browser.execute_async_script(STATE)
        told += [line, *(f"{name}: {value}".rstrip() for name, value in after.items() if before.get(name) != value)]
        before = after
    assert "\n".join(told) + "\n" == recorded


HOSTILE = ["</title><script>window.owned=1</script>", "<img src=x onerror=window.owned=1>",
           '" autofocus onfocus="window.owned=1', "' onload='window.owned=1", "</style><svg onload=window.owned=1>",
           "{*script}{nonce}%1", "--><script>window.owned=1</script>", "&lt;script&gt;window.owned=1&lt;/script&gt;"]
PICTURES = {"png": b"\x89PNG\r\n", "jpeg": b"\xff\xd8\xff", "webp": b"RIFF1234WEBP"}
LEGENDS = {"javascript:window.owned=1": None, "file:///etc/hostname": None, "data:text/html,x": None,
           'SELF/x" onerror="window.owned=1': None, "SELF/page": "The server's answer is not a picture.",
           "SELF/huge": "The picture is larger than 4 MB.", "SELF/picture": "",
           **{f"SELF/{name}": "" for name in PICTURES}, "ELSEWHERE": "The server asks for a user and a password.",
           "http://a..b/": "The server's name is not known.", "SECURE/": "The server's certificate is not trusted.",
           "http://localhost:1/": "The server could not be reached."}


def test_hostile_server(write, browser, http, tmp_path):
    styles = "".join(f"""<Style><Name>{i}</Name><Title>{text(HOSTILE[i % 8])}</Title><LegendURL width="1" height="1">
        <Format>image/png</Format><OnlineResource xlink:href="{html.escape(url)}"/></LegendURL></Style>"""
                     for i, url in enumerate(LEGENDS))
    said = [f"""{latlon(0, 0, 1, 1)}<Abstract>{text(words)}\u202e\u009b</Abstract>
        <KeywordList><Keyword>{text(words)}</Keyword></KeywordList>""" for words in HOSTILE]
    data = '<DataURL><Format>x</Format><OnlineResource xlink:href="http://me:s3cret@localhost/"/></DataURL>'
    others = layer("styled", latlon(0, 0, 1, 1) + styles + data) + layer("refused 200") + layer("refused 400") + layer("last")
    with Responder(FORBIDDEN) as elsewhere, Maps("".join(map(layer, HOSTILE, said)) + others.replace(
            "ELSEWHERE", elsewhere.url).replace("SECURE", http.tls_url), title=HOSTILE[0]) as server:
        drawn = len(HOSTILE) + 1
        assert write(server.url.replace("//", "//me:s3cret@"), jobs=1, pictures=drawn + 2).out == f"{drawn + 4}\t{drawn}\tfalse\n"
        assert {query["LAYERS"] for query in server.queries} == {*HOSTILE, "styled", "refused 200", "refused 400"}
    assert len(elsewhere.requests) == 1 and "Authorization" not in elsewhere.requests[0]
    assert not re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f\u202a-\u202e]|s3cret", (tmp_path / "page.html").read_text())
    assert browser.title == HOSTILE[0] and texts(browser, "h3")[:len(HOSTILE)] == HOSTILE
    assert browser.execute_script("""return [window.owned, document.scripts.length,
        [...document.querySelectorAll('main *')].flatMap(e => [...e.attributes]).filter(a => /^on/.test(a.name)).length,
        [...document.links].filter(a => !/^(https?|file):/.test(a.protocol)).length]""") == [None, 1, 0, 0]
    assert texts(browser, ".legends .soft") == [
        f"No legend of {HOSTILE[i % 8]}: {why}" for i, why in enumerate(LEGENDS.values()) if why]
    refused = "The server refused: Out of <b>ink</b> %s 31m."
    assert texts(browser, ".why") == [refused, refused, f"Only {drawn + 2} pictures were asked for."]
    # What got past the escaping would still not run.
    assert browser.execute_script("""const s = document.createElement('script'); s.text = 'window.owned = 1';
        document.body.append(s); return window.owned""") is None


REGION = latlon(-20, 30, 40, 70)
TIMES = '<Dimension name="time" units="ISO8601"/><Extent name="time">2001,2002,2003,2004,2005</Extent>'
DEPTHS = '<Dimension name="Depth" units="m"/><Extent name="DEPTH">0/100/5</Extent>'
NO_PLACE = "The service does not say where this layer lies."

# What a layer says of itself; what is asked for its map besides what is the same for all, None when there is none; what
# the page says.
SAME = {"SERVICE", "VERSION", "REQUEST", "LAYERS", "STYLES", "SRS", "CRS", "FORMAT"}
DRAWN = [
    ('<BoundingBox SRS="EPSG:4326" minx="1.23456" miny="2" maxx="3.23456" maxy="4"/>', "1.23456,2,3.23456,4 450 450",
     "EPSG:4326: 1.23456, 2 to 3.23456, 4"),
    ("".join(f"<SRS>L:{i}</SRS>" for i in range(7)) + REGION, "-20,30,40,70 675 450", "7 besides those of the group"),
    (latlon(5, 6, 5, 6), "4.995,5.995,5.005,6.005 450 450", "5° E to 5° E"),
    (latlon(170, 0, 190, 10), "170,0,190,10 720 360", "170° E to 170° W, 0° N to 10° N"),
    (REGION + '<ScaleHint min="19.798989873" max="197.98989873"/>', r"9\.69816\d*,49\.81135\d*,10\.3018\d*,50\.1886\d* 720 450",
     "1:50,000 to 1:500,000"),
    (REGION + TIMES, "-20,30,40,70 675 450 2001", "time 2001 … 2005 (5 values)"),
    (REGION + DEPTHS, "-20,30,40,70 675 450 0", "Depth 0 to 100, every 5, in m"),
    ("<SRS>LOCAL:1</SRS>" + latlon(5, 0, "nan", 1), None, NO_PLACE),
    (REGION + f"<Dimension name='x' units=''/><Extent name='x'>{'y' * 4000}</Extent>", None, "the request would have"),
    (None, None, "gives this layer no name"),
]


def test_what_is_asked_for_and_said(write, browser):
    names = ["" if inside is None else f"a&b #1+% {i}" for i, (inside, *_) in enumerate(DRAWN)]
    with Maps("".join(layer(name, row[0] or "", "title") for name, row in zip(names, DRAWN))) as server:
        run = write(server.url)
    asked = {query["LAYERS"]: " ".join(value for name, value in query.items() if name not in SAME) for query in server.queries}
    for name, (_, wanted, words), said in zip(names, DRAWN, texts(browser, ".layer"), strict=True):
        asked_for = asked.get(name)
        assert words in said and (asked_for is wanted or re.fullmatch(wanted, asked_for)), asked_for
    drawn = sum(wanted is not None for _, wanted, _ in DRAWN)
    assert run.out == f"{len(DRAWN) + 1}\t{drawn}\tfalse\n"


@pytest.mark.parametrize("url, to, jobs, message", [
    ("ftp://me:s3cret@localhost/x", "page", 1, "it should begin with http:// or https://"),
    ("http://me:s3cret@localhost:1/x", "page", 1, "localhost port 1"),
    ("http://localhost:1/x", "page", 65, "jobs must be 64 or less, not 65"),
    ("http://localhost:1/x", "missing/page", 1, "cannot write missing/page: No such file"),
])
def test_what_goes_wrong_is_said_and_leaves_the_old_page(write, tmp_path, url, to, jobs, message):
    (tmp_path / "page").write_text("old")
    run = write(url, to, jobs=jobs, ok=False, opened=False)
    assert run.status == 1 and message in run.err and "s3cret" not in run.err
    assert (tmp_path / "page").read_text() == "old" and not list(tmp_path.rglob("*.part"))


def test_processes_that_fail(write, tmp_path):
    """What they say of it is told; here none finds the runner."""
    (tmp_path / "readlink").write_text("#!/bin/sh\necho /nosuch\n")
    (tmp_path / "readlink").chmod(0o755)
    with Maps(layer("a")) as server:
        run = write(server.url, ok=False, opened=False, env={"PATH": f"{tmp_path}:{os.environ['PATH']}", "TMPDIR": str(tmp_path)})
    assert re.search("fetch pictures ended early: sh: .*/nosuch: not found\n", run.err)
    assert not list(tmp_path.glob("tmp.*")) and not list(tmp_path.glob("page*"))


def test_many_at_once_until_ctrl_c(zel_running, tmp_path):
    """As many processes as asked for fetch pictures; Ctrl-C leaves a page with those that came, and nothing else."""
    files = tmp_path / "files"
    files.mkdir()
    with Maps("".join(map(layer, ["a", "b", "c", "d", "slow 1", "slow 2", "slow 3", "e"]))) as server:
        run = zel_running("", "catalogue", server.url.replace("wms", "locked"), "page", "--jobs", 3, "--user", "me", "--wms", "1.1.1",
                          program="zel-ogc", start_new_session=True, env={"TMPDIR": str(files), "ZEL_OGC_PASSWORD": "p@ss"})
        while len(server.queries) < 7 and run.poll() is None:
            time.sleep(0.05)
        left = list(files.rglob("answer-*"))
        os.killpg(run.pid, signal.SIGINT)
        out, err = run.communicate(timeout=PATIENCE)
    assert (out, run.returncode, server.most) == ("page\n", 130, 3) and "9 layers, 4 pictures\n" in err
    words = (tmp_path / "page").read_text()
    assert words.count("data:image/gif") == 4 and words.count("Not fetched: the catalogue was ended before") == 4
    assert not left and not list(files.iterdir()) and subprocess.run(["pgrep", "-g", str(run.pid)]).returncode == 1


def test_thousands_of_layers(write, browser):
    """More than an index reaches are read; a page of more than a hundred has smaller pictures, opens and can be searched.
    What is offered in metres alone is drawn in metres."""
    for count, system, heights in (33_000, "EPSG:4326", []), (99, "EPSG:3857", ["450"]), (2_000, "EPSG:4326", ["225"]):
        pictures = len(heights)
        with Maps(REGION * pictures + "".join(f"<Layer><Name>n{i}</Name><Title>t</Title></Layer>" for i in range(count))) as server:
            server.document = server.document.replace("EPSG:4326", system)
            assert write(server.url, pictures=pictures, opened=pictures > 0).out == f"{count + 1}\t{pictures}\tfalse\n"
        assert [(query["SRS"], query["HEIGHT"]) for query in server.queries] == [(system, height) for height in heights]
    assert search(browser, "n1999") == "1 of 2,000 layers" and shown(browser, "code") == ["n1999"]
