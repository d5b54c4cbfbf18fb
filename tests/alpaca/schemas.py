"""Checks responses against the published interface: the schema of the response the
reference gives for that path, method and status."""
import json
import os
import struct
from urllib.parse import urlparse

import jsonschema
import yaml


class SchemaChecker:
    def __init__(self, reference):
        with open(os.path.join(reference, "AlpacaDeviceAPI_v1.yaml")) as f:
            self.device = yaml.safe_load(f)
        with open(os.path.join(reference, "AlpacaManagementAPI_v1.yaml")) as f:
            self.management = yaml.safe_load(f)
        self.checked = 0

    def _operation(self, method, path):
        """(document, operation) for a request path, or None where the reference has none."""
        if path.startswith("/api/v1/"):
            parts = path[len("/api/v1/"):].split("/")
            if len(parts) != 3:
                return None
            dtype, _, member = parts
            for template in (f"/{dtype}/{{device_number}}/{member}", f"/{{device_type}}/{{device_number}}/{member}"):
                op = self.device["paths"].get(template, {}).get(method.lower())
                if op:
                    return self.device, op
            return None
        op = self.management["paths"].get(path, {}).get(method.lower())
        return (self.management, op) if op else None

    @staticmethod
    def _follow(doc, node):
        while isinstance(node, dict) and "$ref" in node:
            target = doc
            for part in node["$ref"].lstrip("#/").split("/"):
                target = target[part]
            node = target
        return node

    def check(self, method, url, response):
        path = urlparse(url).path
        found = self._operation(method, path)
        if found is None:
            return
        doc, op = found
        status = str(response.status_code)
        assert status in op["responses"], f"{method} {path}: status {status} is not one the reference gives"
        spec = self._follow(doc, op["responses"][status])
        content_type = response.headers.get("Content-Type", "").split(";")[0].strip()
        if content_type == "application/imagebytes":
            check_imagebytes(response.content)
            self.checked += 1
            return
        content = spec.get("content", {})
        assert content_type in content, f"{method} {path}: {content_type} is not what the reference gives for {status}"
        schema = self._follow(doc, content[content_type].get("schema", {}))
        if content_type == "application/json":
            body = json.loads(response.content)
            validator = jsonschema.Draft202012Validator(schema, resolver=jsonschema.RefResolver("", doc))
            errors = sorted(validator.iter_errors(body), key=lambda e: e.path)
            assert not errors, f"{method} {path}: {errors[0].message} at {list(errors[0].path)[:4]}"
            if "ErrorNumber" in body:
                assert (body["ErrorNumber"] == 0) == (body["ErrorMessage"] == ""), body
        self.checked += 1


def check_imagebytes(data):
    """The fixed header of an ImageBytes reply, and that its size says what it holds."""
    assert len(data) >= 44
    (version, error, _client, _server, start, image_type, wire_type, rank, d1, d2, d3) = struct.unpack_from(
        "<11i", data)
    assert version == 1 and start == 44
    if error:
        return
    assert image_type == 2 and rank in (2, 3)
    size = {6: 1, 8: 2, 1: 2, 2: 4}[wire_type]
    assert len(data) - start == d1 * d2 * (d3 if rank == 3 else 1) * size
