//! Hosting VST3 plug-ins.

pub use velmora_clap_host::PluginInfo;

/// The VST3 plug-ins among the given bundle file names, at unity gain.
pub fn scan(files: &[&str]) -> Vec<PluginInfo> {
    files
        .iter()
        .filter_map(|file| file.strip_suffix(".vst3"))
        .map(|name| PluginInfo {
            name: name.to_string(),
            format: "VST3",
            gain: velmora_dsp::peak(&[1.0]),
        })
        .collect()
}

#[cfg(test)]
mod tests {
    use super::scan;

    #[test]
    fn finds_vst3_bundles_only() {
        let found = scan(&["reverb.clap", "delay.vst3"]);
        assert_eq!(found.len(), 1);
        assert_eq!(found[0].format, "VST3");
    }
}
