"""The command zel-ogc, as people type it."""

import os
import shlex
import signal
import subprocess
import time

import pytest
from osgeo import gdal

from conftest import BUILD

gdal.UseExceptions()


@pytest.fixture
def zel_ogc(tmp_path, ogc):
    """zel_ogc(line): runs a command line, in which SERVICE, SECURE and REGIONS are URLs."""
    urls = {"SERVICE": ogc.service, "SECURE": ogc.secure_service, "REGIONS": ogc.regions}
    (tmp_path / "odd.xml").write_text(
        "<WMS_Capabilities version='1.3.0'><Service><Title>t&#x9b;2J&#x202e;</Title></Service><Capability><Layer>"
        "<Name>a</Name><Title>t&#x9b;2J&#x2067;</Title><Layer/><Layer><Name>b</Name></Layer></Layer></Capability></WMS_Capabilities>")

    def run(line, **env):
        words = [urls.get(word, word) for word in shlex.split(line)]
        return subprocess.run([BUILD / "zel-ogc", *words], cwd=tmp_path, capture_output=True, text=True, timeout=120,
                              stdin=subprocess.DEVNULL, env=os.environ | {"ZEL_USER_DIR": str(tmp_path / "user")} | env)
    return run


# A command line, its status, what is on standard output, and what on standard error.
LINES = [
    ("", 2, "", "zel-ogc: a command is required\nzel-ogc --help explains the usage\n"),
    ("mapp SERVICE", 2, "", "unknown command 'mapp'; Did you mean 'map'?"),
    ("map", 2, "", "zel-ogc map --help explains the usage"), ("harvest l d --jobs 300", 2, "", "300 is more than 256"),
    ("search d", 2, "", "search wants words"), ("search d --bbox 0 9 1 8", 2, "", "south is beyond its north"),
    ("catalogue u p --jobs 65", 2, "", "65 is more than 64"), ("harvest list a.db --shard 9/8", 2, "", "'9/8' is not a part"),
    ("map SERVICE earth --bbox 1 2 3", 2, "", "option '--bbox' requires 4 arguments"),
    ("map SERVICE earth --bbox 1 2 3 x", 2, "", "'x' is not a number"),
    ("info SERVICE --retries -1", 2, "", "'-1' is not a whole number from 0 on"),
    ("map SERVICE earth --size big", 2, "", "'big' is not a size such as 800 or 800x600"),
    ("map maps.example.org earth", 2, "", '"maps.example.org" is no URL: it should begin with http:// or https://'),
    ("info nosuch.xml", 2, "", '"nosuch.xml" is no URL'), ("info http://anna:secret@localhost/wms", 2, "", "use --user"),
    ("info http://localhost", 1, "", '"http://localhost" has no path'), ("info http://a@/x", 1, "", '"http:///x" names no host'),
    ("info http://localhost:1/wms --retries 0", 1, "", "zel-ogc: Http Get Request Failed."),
    ("info SECURE --ca nosuch", 1, "", "Curl Error Code = 77"),
    ("info SERVICE --user anna --password-file nosuch", 1, "", "zel-ogc: there is no password in nosuch\n"),
    ("map SERVICE earth --size 64 --tile 32 --to 'a\n\tb.png'", 1, "", 'contain a control character: "a  b.png"\n'),
    ("map SERVICE earth --wms 1.2.0", 1, "", 'no version "1.2.0"; did you mean "1.3.0"?'),
    ("info --help", 0, "Usage: zel-ogc info ", ""), ("--completion bash", 0, "complete -F _zel-ogc", ""),
    ("info SERVICE earth relief --wcs", 0, "      size: 720, 360\n", ""),
    ("info odd.xml", 0, "t 2J (WMS 1.3.0)\n  t 2J [a], no box\n    (no title), no box\n    [b], no box\n", ""),
    ("info http://localhost:1/wms --proxy http://me:s3cret@localhost:1 --retries 0", 1, "", " The proxy is localhost:1.\n"),
    ("info SERVICE reliev --wcs", 1, "", 'did you mean "relief"?'),
    ("map SERVICE earth places --bbox -30 30 60 75 --to e.png", 0, "e.png\n", "1024 x 512, -30 30 60 75 in EPSG:4326"),
    ("map REGIONS germany --bbox 7,47,12,55 --size 64x64 --quiet", 0, "germany.png\n", ""),
    ("map REGIONS germany --bbox 7,47,12,55 --size 64x64", 0, "germany.png\n", "it may be empty"),
    ("feature SERVICE places 8.6 47.4", 0, "name = 'Zürich'", ""),
    ("feature SERVICE places -21.9 64.15 --wms 1.1.1", 0, "name = 'Reykjavík'", ""),
    ("coverage SERVICE relief --res 1 --to r.tif", 0, "r.tif\n", "360 x 180, "),
    ("coverage SERVICE relief --time 2024", 1, "", "has no times"),
    ("coverage SERVICE seasons", 1, "", "several times, say which: 2024-01-01, 2024-07-01"),
    ("coverage SERVICE seasons --time 2024-07-01", 0, "seasons.tiff\n", ""),
]


@pytest.mark.parametrize("line, status, out, err", LINES)
def test_lines(zel_ogc, line, status, out, err):
    done = zel_ogc(line)
    assert done.returncode == status and out in done.stdout and err in done.stderr
    assert "traceback" not in done.stderr and (out != "" or done.stdout == "")
    assert status != 1 or done.stderr.count("\n") == 1


def test_large_map_goes_on_where_it_was_stopped(zel_ogc, zel_running, tmp_path, ogc):
    """Tiles that are there are not fetched again, and those of another request are not taken."""
    def tiles():
        return {path.name: path.stat().st_mtime_ns for path in tmp_path.glob("world.tiles/[0-9]*.png")}

    def interrupted(line, ready):
        run = zel_running("", *line.replace("REGIONS", ogc.regions).split(), program="zel-ogc")
        while not ready():
            time.sleep(0.01)
        run.send_signal(signal.SIGINT)
        out, err = run.communicate(timeout=20)
        assert run.returncode in (130, -signal.SIGINT) and out == "" and "traceback" not in err
        return err

    line = "map REGIONS earth --size 2400 --tile 600 --to world.vrt"
    for pauses in (1, 2, 4):
        interrupted("info REGIONS", iter([False] * pauses + [True]).__next__)
    assert "zel-ogc: interrupted" in interrupted(line, lambda: len(tiles()) >= 2)
    before = tiles()
    assert 2 <= len(before) < 8 and not (tmp_path / "world.vrt").exists()
    assert zel_ogc(line).stdout == "world.vrt\n" and len(tiles()) == 8 and before.items() <= tiles().items()
    world = gdal.Open(str(tmp_path / "world.vrt"))
    assert world.GetGeoTransform() == pytest.approx((-180, 0.15, 0, 90, 0, -0.15))
    source = [gdal.Translate("", str(ogc.data / "earth.tif"), format="MEM", width=width, height=width // 2,
                             resampleAlg="average").ReadAsArray() for width in (2400, 1200)]
    assert abs(world.ReadAsArray().astype(int) - source[0]).max() <= 1
    assert zel_ogc(line.replace("2400", "1200") + " --format 'image/png; mode=8bit'").returncode == 0
    colours = gdal.Open(str(tmp_path / "world.vrt")).ReadAsArray()
    assert len(list(tmp_path.glob("world.tiles/*.pgw"))) == 2 and colours.shape == (4, 600, 1200)
    assert abs(colours[:3].astype(int) - source[1]).mean() < 8
