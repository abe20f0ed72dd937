//! Hosting CLAP plug-ins.

/// A plug-in found by a host, whatever its format.
#[derive(Clone, Debug, PartialEq)]
pub struct PluginInfo {
    pub name: String,
    pub format: &'static str,
    pub gain: f32,
}

impl PluginInfo {
    /// Runs the plug-in over a block of samples.
    pub fn process(&self, samples: &mut [f32]) {
        velmora_dsp::apply_gain(samples, self.gain);
    }
}

/// The CLAP plug-ins among the given bundle file names.
pub fn scan(files: &[&str]) -> Vec<PluginInfo> {
    files
        .iter()
        .filter_map(|file| file.strip_suffix(".clap"))
        .map(|name| PluginInfo {
            name: name.to_string(),
            format: "CLAP",
            gain: 1.0,
        })
        .collect()
}

#[cfg(test)]
mod tests {
    use super::scan;

    #[test]
    fn finds_clap_bundles_only() {
        let found = scan(&["reverb.clap", "delay.vst3", "notes.txt"]);
        assert_eq!(found.len(), 1);
        assert_eq!(found[0].name, "reverb");
    }
}
