#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs: a small valid input of each kind, and inputs exactly at
and one byte over the size limit the HTTP client enforces for that kind, so that every run starts
from the boundaries. Usage: make_seeds.py OUTPUT_DIR"""

import json
import os
import sys

MIB = 1024 * 1024
DIRECTORY_LIMIT = 16 * MIB  # EndpointManager::kMaxDirectoryBytes
PROBE_LIMIT = 64 * 1024  # EndpointManager::kMaxProbeBytes
CATALOG_LIMIT = 16 * MIB  # StreamingApi::kMaxReplyBytes
PACK_LIMIT = 4 * MIB  # AdService::kMaxPackBytes


def padded(head, tail, size):
    """head + filler + tail, exactly size bytes."""
    filler = size - len(head) - len(tail)
    assert filler >= 0
    return head + b"x" * filler + tail


def json_at(obj, size):
    """A JSON object with a "pad" text that makes it exactly size bytes."""
    text = json.dumps(obj, ensure_ascii=False).encode()
    return padded(text[:-1] + b',"pad":"', b'"}', size)


def main(out):
    directory = {"code": 1, "api_version": 1, "group": "pool",
                 "sources": [{"id": "s", "name": "源", "url": "https://node.example"}]}
    probe = {"code": 1, "api_version": 1, "source": "s"}
    catalog = {"code": 1, "api_version": 1, "page": 1, "pagecount": 2, "total": 30,
               "list": [{"id": 1, "name": "片名", "pic": "https://img.example/1.jpg"}]}
    pack_head = b'window.packJson = [{"mark":"1","status":"1","type":"text","title":"t","url":"https://a.example/"}'
    seeds = {
        "endpoint_readers_fuzz": {
            "directory.json": json.dumps(directory).encode(),
            "directory_at_limit.json": json_at(directory, DIRECTORY_LIMIT),
            "directory_over_limit.json": json_at(directory, DIRECTORY_LIMIT + 1),
            "probe.json": json.dumps(probe).encode(),
            "probe_at_limit.json": json_at(probe, PROBE_LIMIT),
            "probe_over_limit.json": json_at(probe, PROBE_LIMIT + 1),
        },
        "catalog_reply_fuzz": {
            "catalog.json": json.dumps(catalog, ensure_ascii=False).encode(),
            "catalog_at_limit.json": json_at(catalog, CATALOG_LIMIT),
            "catalog_over_limit.json": json_at(catalog, CATALOG_LIMIT + 1),
        },
        "ad_pack_fuzz": {
            "pack.js": pack_head + b"];",
            "pack_at_limit.js": padded(pack_head + b',{"mark":"', b'"}];', PACK_LIMIT),
            "pack_over_limit.js": padded(pack_head + b',{"mark":"', b'"}];', PACK_LIMIT + 1),
        },
    }
    for target, files in seeds.items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
