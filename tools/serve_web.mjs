// serve_web.py, for the scripts that drive the web pages in a browser (the
// web tests and the web benchmark): serves folder on 127.0.0.1 on a free port.
import { spawn } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

// Resolves to { process, origin } once the server listens.
export function serveFolder(folder) {
    return new Promise((resolve, reject) => {
        const p = spawn("/usr/bin/python3", [path.join(here, "serve_web.py"), folder, "0"], {
            stdio: ["ignore", "pipe", "inherit"],
        });
        let out = "";
        p.stdout.on("data", (d) => {
            out += d;
            const m = out.match(/on (http:\/\/127\.0\.0\.1:\d+\/)/);
            if (m) resolve({ process: p, origin: m[1] });
        });
        p.on("exit", (code) => reject(new Error(`the server ended (status ${code}) before it listened`)));
    });
}
