//! Hosting Audio Unit plug-ins.

pub use velmora_clap_host::PluginInfo;

/// The Audio Units among the given component file names, at unity gain.
pub fn scan(files: &[&str]) -> Vec<PluginInfo> {
    files
        .iter()
        .filter_map(|file| file.strip_suffix(".component"))
        .map(|name| PluginInfo {
            name: name.to_string(),
            format: "AU",
            gain: velmora_dsp::peak(&[1.0]),
        })
        .collect()
}

#[cfg(test)]
mod tests {
    use super::scan;

    #[test]
    fn finds_components_only() {
        let found = scan(&["chorus.component", "delay.vst3"]);
        assert_eq!(found.len(), 1);
        assert_eq!(found[0].name, "chorus");
    }
}
