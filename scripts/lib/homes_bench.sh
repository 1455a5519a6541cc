# Figures of the router's port mapping for scripts/bench, sourced by it: with root,
# scripts/test.d/two-homes runs across its two homes and says how long the host took to
# have its port mapped (UPnP; NAT-PMP alone) or to give up (no router), and to have a pinhole
# opened in the router's IPv6 firewall. Each figure goes to $figures as "name value".

homes_figures() {
  if [ "$(id -u)" = 0 ]; then
    FD_NET_FIGURES=$figures "$fd_root/scripts/test.d/two-homes" >/dev/null ||
      echo "bench: the two homes' run failed" >&2
  fi
}

# The table's rows for these figures (awk, inside the table's END block: v[], row()).
homes_rows='
    split("upnp none natpmp", ways, " ")
    split("mapped through UPnP|given up, no router|mapped through NAT-PMP alone", words, "|")
    for (i = 1; i <= 3; ++i) {
      n = "port_mapping_" ways[i] "_settled_ms"
      if (n in v) {
        s = v[n] / 1000
        row("Router port mapping found or given up (" words[i] ")", s, "s", 2.5, "2.5 s", "< 1", s < 2.5)
      }
    }
    if ("ipv6_pinhole_settled_ms" in v) {
      s = v["ipv6_pinhole_settled_ms"] / 1000
      row("Router IPv6 pinhole opened (UPnP-IGD 2)", s, "s", 2.5, "2.5 s", "< 1", s < 2.5)
    }
'
