// The site as an app that works offline: every page registers the service
// worker (sw.js), which keeps all the site's files after one visit, and says
// when a new version of the site is ready. That version waits until it is
// asked for: "Reload" hands over to it and reloads this page (what runs on
// it ends, as with any reload); a page of the old version open in another
// tab goes on as it is, and says that it is out of date.
"use strict";

(function () {
    const sw = navigator.serviceWorker;
    if (!sw) return;
    let controlled = !!sw.controller;
    let asked = false;

    function notice(text, worker) {
        let p = document.getElementById("new-version");
        if (!p) {
            p = document.createElement("p");
            p.id = "new-version";
            p.setAttribute("role", "status");
            document.body.prepend(p);
        }
        p.textContent = text + " ";
        const b = document.createElement("button");
        b.type = "button";
        b.textContent = "Reload";
        b.addEventListener("click", () => {
            asked = true;
            if (worker && worker.state === "installed") worker.postMessage("take over");
            else location.reload();
        });
        p.append(b);
    }
    const ready = (worker) => notice("A new version of this page is ready.", worker);

    // A worker that has just installed while an older one runs the page is
    // a new version.
    function watch(worker) {
        if (!worker) return;
        worker.addEventListener("statechange", () => {
            if (worker.state === "installed" && sw.controller) ready(worker);
        });
    }

    sw.addEventListener("controllerchange", () => {
        const was = controlled;
        controlled = true;
        if (!was) return;  // the first visit: the worker took the page as it is
        if (asked) location.reload();
        else notice("A new version of this page has taken over in another tab: reload to use it.", null);
    });

    sw.register("sw.js").then((reg) => {
        if (reg.waiting && sw.controller) ready(reg.waiting);
        watch(reg.installing);
        reg.addEventListener("updatefound", () => watch(reg.installing));
    }).catch(() => {
        // No worker (a private window may refuse one): the page works online as before.
    });
})();
